#include "decode/decoder_tables.h"

namespace morva {

DecoderTables decoder_tables;

}  // namespace morva
