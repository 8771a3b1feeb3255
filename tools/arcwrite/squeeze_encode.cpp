// The squeeze encoder (method 4): run-length code first, then a Huffman code
// over the 257 symbols (the 256 byte values and the end symbol).
//
// Member data: the node count, the nodes (two little-endian 16-bit children
// each: a node index, or the complement of a symbol for a leaf; node 0 is
// the root), then the codes, bit 0 of each byte first, the end symbol's code
// last and the final byte padded with zeros. A Huffman tree over at most 257
// leaves has at most 256 inner nodes, so the node count always fits. Codes
// are kept to 16 bits, as squeezed data traditionally are, by halving the
// counts until the tree is shallow enough; the decoder itself takes any depth.
#include "arcwrite/squeeze_encode.h"

#include <algorithm>
#include <cstdint>
#include <queue>
#include <vector>

#include "arcwrite/arc_writer.h"

namespace arcwrite {

namespace {

constexpr int SYMBOLS = 257;
constexpr int END_SYMBOL = 256;
constexpr int MAX_CODE_LENGTH = 16;

using Code = SqueezeCode::Code;

struct Tree {
    // Inner nodes in stored order: children as node indices or ~symbol.
    std::vector<std::pair<int16_t, int16_t>> nodes;
    std::vector<Code> codes = std::vector<Code>(SYMBOLS);
    int depth = 0;
};

// Builds the Huffman tree for the counts of the symbols that occur. Ties are
// broken by creation order, so the result is the same on every run.
Tree build_tree(const std::vector<uint64_t>& counts) {
    // Working nodes: leaves 0..256 are the symbols, inner nodes follow.
    struct Work {
        int child[2] = {-1, -1};
    };
    std::vector<Work> work(SYMBOLS);
    using Item = std::pair<uint64_t, int>;  // count, working node
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
    for (int s = 0; s < SYMBOLS; s++)
        if (counts[s] != 0) queue.push({counts[s], s});

    Tree tree;
    if (queue.size() == 1) {
        // Only the end symbol (empty data): one node whose both children end.
        int s = queue.top().second;
        tree.nodes.push_back({static_cast<int16_t>(~s), static_cast<int16_t>(~s)});
        tree.codes[s] = {0, 1};
        tree.depth = 1;
        return tree;
    }
    while (queue.size() > 1) {
        Item a = queue.top();
        queue.pop();
        Item b = queue.top();
        queue.pop();
        Work inner;
        inner.child[0] = a.second;
        inner.child[1] = b.second;
        work.push_back(inner);
        queue.push({a.first + b.first, static_cast<int>(work.size()) - 1});
    }
    int root = queue.top().second;

    // Number the inner nodes breadth first from the root, which becomes 0,
    // and give every leaf its path.
    struct Visit {
        int node;
        uint32_t bits;
        int length;
    };
    std::vector<Visit> order{{root, 0, 0}};
    for (size_t i = 0; i < order.size(); i++) {
        Visit v = order[i];
        std::pair<int16_t, int16_t> stored;
        for (int bit = 0; bit < 2; bit++) {
            int child = work[v.node].child[bit];
            int length = v.length + 1;
            uint32_t bits = v.length < 32 ? v.bits | static_cast<uint32_t>(bit) << v.length : v.bits;
            int16_t value;
            if (child < SYMBOLS) {
                value = static_cast<int16_t>(~child);
                tree.codes[child] = {bits, length};
                tree.depth = std::max(tree.depth, length);
            } else {
                value = static_cast<int16_t>(order.size());
                order.push_back({child, bits, length});
            }
            (bit == 0 ? stored.first : stored.second) = value;
        }
        tree.nodes.push_back(stored);
    }
    return tree;
}

Tree shallow_tree(std::vector<uint64_t> counts) {
    for (;;) {
        Tree tree = build_tree(counts);
        if (tree.depth <= MAX_CODE_LENGTH) return tree;
        // Flatter counts give a shallower tree; all equal gives depth 9.
        for (uint64_t& c : counts)
            if (c != 0) c = c / 2 + 1;
    }
}

void put_word(uint8_t* out, int value) {
    uint16_t word = static_cast<uint16_t>(value);
    out[0] = static_cast<uint8_t>(word & 0xFF);
    out[1] = static_cast<uint8_t>(word >> 8);
}

}  // namespace

void SqueezeCounter::write(const uint8_t* data, size_t size) {
    // Four tables side by side, so that runs of one byte value do not
    // stall on a single counter.
    uint64_t partial[4][256] = {};
    size_t i = 0;
    for (; i + 4 <= size; i += 4) {
        partial[0][data[i]]++;
        partial[1][data[i + 1]]++;
        partial[2][data[i + 2]]++;
        partial[3][data[i + 3]]++;
    }
    for (; i < size; i++) partial[0][data[i]]++;
    for (int b = 0; b < 256; b++) counts_[b] += partial[0][b] + partial[1][b] + partial[2][b] + partial[3][b];
}

SqueezeCode::SqueezeCode(const SqueezeCounts& counts) {
    std::vector<uint64_t> all(counts.begin(), counts.end());
    all.push_back(1);  // the end symbol, once
    Tree tree = shallow_tree(all);
    nodes = std::move(tree.nodes);
    codes = std::move(tree.codes);
}

uint64_t SqueezeCode::data_size(const SqueezeCounts& counts) const {
    uint64_t bits = static_cast<uint64_t>(codes[END_SYMBOL].length);
    for (int b = 0; b < 256; b++) bits += counts[b] * static_cast<uint64_t>(codes[b].length);
    return 2 + 4 * nodes.size() + (bits + 7) / 8;
}

SqueezeEncoder::SqueezeEncoder(const SqueezeCode& code, ByteSink& next) : code_(code), next_(next) {
    std::vector<uint8_t> head(2 + 4 * code.nodes.size());
    put_word(head.data(), static_cast<int>(code.nodes.size()));
    for (size_t i = 0; i < code.nodes.size(); i++) {
        put_word(head.data() + 2 + 4 * i, code.nodes[i].first);
        put_word(head.data() + 4 + 4 * i, code.nodes[i].second);
    }
    next_.write_bytes(head);
}

void SqueezeEncoder::write(const uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; i++) {
        const Code& c = code_.codes[data[i]];
        if (c.length == 0) throw InputChanged("a byte value the first pass did not see");
        put(c);
    }
}

void SqueezeEncoder::drain() {
    next_.write(out_.data(), used_);
    used_ = 0;
}

void SqueezeEncoder::finish() {
    put(code_.codes[END_SYMBOL]);
    if (count_ > 0) out_[used_++] = static_cast<uint8_t>(accumulator_);
    accumulator_ = 0;
    count_ = 0;
    drain();
    next_.finish();
}

void encode_squeezed(BlockSource& in, ByteSink& out) {
    SqueezeCounter counter;
    {
        RleSink rle(counter);
        copy_source(in, rle);
        rle.finish();
    }
    const SqueezeCode code(counter.counts());
    in.rewind();
    SqueezeEncoder encoder(code, out);
    RleSink rle(encoder);
    copy_source(in, rle);
    rle.finish();
}

Bytes encode_squeezed(const Bytes& data) {
    Bytes out;
    VectorSink sink(out);
    MemorySource source(data);
    encode_squeezed(source, sink);
    return out;
}

}  // namespace arcwrite
