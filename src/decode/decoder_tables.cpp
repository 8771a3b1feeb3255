#include "decode/decoder_tables.h"

namespace morva {

#ifdef MORVA_FAR_TABLES
// The tables' segment holds nothing else: they are at its offset 0, a
// symbol the MS-DOS linker script defines (C++ constructs no object in
// another address space).
static_assert(sizeof(DecoderTables) <= 0x10000, "the decoder tables fit one segment");
#else
DecoderTables decoder_tables;
#endif

}  // namespace morva
