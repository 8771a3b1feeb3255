// Squeezed members (method 4): a Huffman code with the tree in the data.
#pragma once

namespace morva {

constexpr int SQUEEZE_END = 256;

// 1 when decoded (the dispatch flushes and judges), 0 when abandoned.
int squeeze_decode();
void build_squeeze_table();

}  // namespace morva
