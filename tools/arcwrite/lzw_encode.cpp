// Placeholder until the LZW encoders land.
#include <stdexcept>

#include "arcwrite/arc_writer.h"

namespace arcwrite {

Bytes encode_crunched(const Bytes&) { throw std::runtime_error("crunching is not available yet"); }
Bytes encode_squashed(const Bytes&) { throw std::runtime_error("squashing is not available yet"); }

}  // namespace arcwrite
