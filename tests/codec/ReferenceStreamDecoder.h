// A decoder of the codec's entropy-coded sections, written from the stream
// format alone: it reads the transmitted histogram, rebuilds the prefix code
// by the format's construction (its own tree, queue and list) and decodes
// the values bit by bit down the tree. It shares no code with the encoder.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <set>
#include <stdexcept>
#include <tuple>
#include <vector>

namespace velorin::reference {

class BitReader {
public:
    BitReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint64_t read(unsigned bits)
    {
        uint64_t value = 0;
        for (unsigned i = 0; i < bits; ++i) {
            if (position_ / 8 >= size_) throw std::runtime_error("read past the section");
            value = value * 2 + ((data_[position_ / 8] >> (7 - position_ % 8)) & 1);
            ++position_;
        }
        return value;
    }
    size_t bitPosition() const { return position_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
};

struct Tree {
    struct Node {
        int left = -1, right = -1, symbol = 0;
    };
    std::vector<Node> nodes;
    int root = -1;
    int leaf(int symbol)
    {
        nodes.push_back({-1, -1, symbol});
        return static_cast<int>(nodes.size()) - 1;
    }
    int join(int a, int b)
    {
        nodes.push_back({a, b, 0});
        return static_cast<int>(nodes.size()) - 1;
    }
    // A root that is itself a leaf is reached after one bit when oneBitRoot.
    int decode(BitReader& reader, bool oneBitRoot) const
    {
        int n = root;
        if (nodes[n].left < 0) {
            if (oneBitRoot) reader.read(1);
            return nodes[n].symbol;
        }
        while (nodes[n].left >= 0) n = reader.read(1) ? nodes[n].right : nodes[n].left;
        return nodes[n].symbol;
    }
};

// The widths of the wide histogram's groups for a grouping length.
inline std::vector<int> groupWidths(int32_t groupingLength)
{
    int q = (groupingLength < 0 ? 0 : groupingLength) / 64;
    int n = q - (q < 2 ? q : 2);
    if (n < 2) n = 2;
    std::vector<int> widths;
    int covered = 0;
    while (covered < 255 && widths.size() < 255) {
        int w = 1;
        if (static_cast<int>(widths.size()) > n) w = widths[widths.size() - 1] + widths[widths.size() - 2];
        if (covered + w > 255) w = 255 - covered;
        widths.push_back(w);
        covered += w;
    }
    return widths;
}

inline Tree wideTree(const std::vector<uint32_t>& counts, uint32_t escape, int32_t groupingLength)
{
    Tree tree;
    std::set<std::tuple<uint32_t, uint32_t, int>> queue;  // weight, sequence, node
    uint32_t sequence = 0;
    auto add = [&](uint32_t weight, int node) { queue.insert({weight, sequence++, node}); };
    if (escape) {
        add(1024 * escape - 512, tree.leaf(255));
        add(1024 * escape - 512, tree.leaf(-255));
    }
    add(1, tree.leaf(256));
    const std::vector<int> widths = groupWidths(groupingLength);
    auto levelOf = [&](size_t g) -> int32_t {
        if (g >= counts.size() || g >= widths.size() || counts[g] == 0) return 0;
        return (1024 * static_cast<int32_t>(counts[g]) - 512) / widths[g];
    };
    int32_t previous = 0;
    int symbol = 0;
    for (size_t g = 0; g < counts.size() && g < widths.size(); ++g) {
        const int32_t w = widths[g];
        if (counts[g] == 0) {
            symbol += w;
            previous = 0;
            continue;
        }
        const int32_t t = 1024 * static_cast<int32_t>(counts[g]) - 512;
        const int32_t c = t / w;
        const int32_t next = g <= 252 ? levelOf(g + 1) : 0;
        const int32_t d = std::min(std::abs(c - next), std::abs(previous - c));
        const int32_t s = c >= previous ? std::max(c - d / 2, previous) : std::min(c + d / 2, previous);
        const int32_t e = next >= c ? std::min(c + d / 2, next) : std::max(c - d / 2, next);
        const int32_t h = w / 2;
        const int32_t step1 = (s - c) / (h > 1 ? h : 1);
        const int32_t step2 = (c - e) / (w - h);
        for (int32_t k = 0; k < w && symbol <= 254; ++k, ++symbol) {
            int32_t weight = w == 1 ? c : (k < h ? s - std::min(k * step1, s) : c - std::min(k * step2, c));
            if (weight == 0) weight = 1;
            if (symbol == 0) {
                add(static_cast<uint32_t>(2 * t), tree.leaf(0));
            } else {
                add(static_cast<uint32_t>(weight), tree.leaf(symbol));
                add(static_cast<uint32_t>(weight), tree.leaf(-symbol));
            }
        }
        previous = c;
    }
    while (queue.size() > 1) {
        auto a = *queue.begin();
        queue.erase(queue.begin());
        auto b = *queue.begin();
        queue.erase(queue.begin());
        uint32_t weight = std::get<0>(a) + std::get<0>(b);
        add(weight ? weight : 1, tree.join(std::get<2>(a), std::get<2>(b)));
    }
    tree.root = std::get<2>(*queue.begin());
    return tree;
}

inline uint64_t zeroRunLength(int position)
{
    uint64_t a = 1, b = 2;
    for (int i = 0; i < position; ++i) {
        const uint64_t next = a + b;
        a = b;
        b = next;
    }
    return a;
}

// Decodes a wide section of count values; escapes carry escapeBits bits.
inline std::vector<int32_t> decodeWide(const uint8_t* data, size_t size, size_t count, int32_t groupingLength,
                                       int version, unsigned escapeBits, size_t* bitsUsed = nullptr)
{
    BitReader reader(data, size);
    const unsigned fieldBits = version >= 3 ? 4 : 3;
    const int last = static_cast<int>(reader.read(8));
    std::vector<uint32_t> counts;
    for (int g = 0; g <= last; ++g) counts.push_back(static_cast<uint32_t>(reader.read(fieldBits)));
    const uint32_t escape = static_cast<uint32_t>(reader.read(fieldBits));
    const Tree tree = wideTree(counts, escape, groupingLength);
    std::vector<int32_t> values;
    while (values.size() < count) {
        const int symbol = tree.decode(reader, true);
        if (symbol == 256) {
            int ones = 0;
            while (reader.read(1)) ++ones;
            values.insert(values.end(), zeroRunLength(ones + 3), 0);
        } else if (symbol == 255 || symbol == -255) {
            const int32_t magnitude = static_cast<int32_t>(reader.read(escapeBits));
            values.push_back(symbol > 0 ? magnitude : -magnitude);
        } else {
            values.push_back(symbol);
        }
    }
    if (bitsUsed) *bitsUsed = reader.bitPosition();
    return values;
}

// Decodes a compact section of count values for the range m.
inline std::vector<int32_t> decodeCompact(const uint8_t* data, size_t size, size_t count, int32_t m,
                                          unsigned escapeBits, size_t* bitsUsed = nullptr)
{
    BitReader reader(data, size);
    const int n = static_cast<int>(reader.read(4)) + 1;
    std::vector<uint32_t> bins;
    for (int i = 0; i < n; ++i) bins.push_back(static_cast<uint32_t>(reader.read(4)));
    Tree tree;
    std::vector<std::pair<uint32_t, int>> list;  // ascending weight
    auto insert = [&](uint32_t weight, int node) {
        auto at = list.begin();
        while (at != list.end() && at->first <= weight) ++at;
        list.insert(at, {weight, node});
    };
    for (int v = n; v <= m; ++v) {
        list.push_back({1, tree.leaf(v)});
        list.push_back({1, tree.leaf(-v)});
    }
    list.push_back({1, tree.leaf(m + 1)});
    list.push_back({1, tree.leaf(-(m + 1))});
    list.push_back({bins[0] ? 2000 * bins[0] : 1, tree.leaf(0)});
    for (int i = 1; i < n; ++i) {
        const uint32_t weight = bins[i] ? 1000 * bins[i] : 1;
        insert(weight, tree.leaf(i));
        insert(weight, tree.leaf(-i));
    }
    while (list.size() > 1) {
        auto a = list[0], b = list[1];
        list.erase(list.begin(), list.begin() + 2);
        const int node = tree.join(a.second, b.second);
        if (list.empty()) {
            list.push_back({0, node});
            break;
        }
        insert(a.first + b.first ? a.first + b.first : 1, node);
    }
    tree.root = list[0].second;
    std::vector<int32_t> values;
    while (values.size() < count) {
        const int symbol = tree.decode(reader, false);
        if (symbol == m + 1 || symbol == -(m + 1)) {
            const int32_t magnitude = static_cast<int32_t>(reader.read(escapeBits));
            values.push_back(symbol > 0 ? magnitude : -magnitude);
        } else {
            values.push_back(symbol);
        }
    }
    if (bitsUsed) *bitsUsed = reader.bitPosition();
    return values;
}

}  // namespace velorin::reference
