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

struct Code {
    uint32_t bits = 0;  // the path from the root, first step in bit 0
    int length = 0;
};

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

class BitWriter {
public:
    explicit BitWriter(Bytes& out) : out_(out) {}

    void put(const Code& code) {
        accumulator_ |= static_cast<uint64_t>(code.bits) << count_;
        count_ += code.length;
        while (count_ >= 8) {
            out_.push_back(static_cast<uint8_t>(accumulator_));
            accumulator_ >>= 8;
            count_ -= 8;
        }
    }

    void finish() {
        if (count_ > 0) out_.push_back(static_cast<uint8_t>(accumulator_));
        accumulator_ = 0;
        count_ = 0;
    }

private:
    Bytes& out_;
    uint64_t accumulator_ = 0;
    int count_ = 0;
};

void put_word(Bytes& out, int value) {
    uint16_t word = static_cast<uint16_t>(value);
    out.push_back(static_cast<uint8_t>(word & 0xFF));
    out.push_back(static_cast<uint8_t>(word >> 8));
}

}  // namespace

Bytes encode_squeezed(const Bytes& data) {
    Bytes packed = rle_encode(data);
    std::vector<uint64_t> counts(SYMBOLS, 0);
    for (uint8_t b : packed) counts[b]++;
    counts[END_SYMBOL] = 1;
    Tree tree = shallow_tree(counts);

    Bytes out;
    out.reserve(2 + 4 * tree.nodes.size() + packed.size() + 8);
    put_word(out, static_cast<int>(tree.nodes.size()));
    for (const auto& node : tree.nodes) {
        put_word(out, node.first);
        put_word(out, node.second);
    }
    BitWriter writer(out);
    for (uint8_t b : packed) writer.put(tree.codes[b]);
    writer.put(tree.codes[END_SYMBOL]);
    writer.finish();
    return out;
}

}  // namespace arcwrite
