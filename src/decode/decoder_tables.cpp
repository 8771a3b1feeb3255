#include "decode/decoder_tables.h"

namespace morva {

MORVA_TABLE DecoderTables decoder_tables;

}  // namespace morva
