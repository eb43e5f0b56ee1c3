#include "codec/HuffmanCoder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "codec/CodecReports.h"

namespace velorin {

namespace {

constexpr const char* kBitstreamError = "Bitstream error - decoding failed. Check the loglog for details";
constexpr const char* kCapacityExceeded = "SortedList exceeceeded capacity";

void logError(CodecReports* reports, const char* text)
{
    if (reports) reports->log(CodecLogLevel::Error, text);
}

void logTooManyBytes(CodecReports* reports, size_t size, size_t capacity)
{
    if (!reports) return;
    char text[96];
    std::snprintf(text, sizeof text, "Huff resulted in too many bytes, %u / %u", static_cast<unsigned>(size),
                  static_cast<unsigned>(capacity));
    reports->log(CodecLogLevel::Error, text);
}

// Walks the tree from the root (left 0, right 1) and stores every leaf's
// code; rootLength is the length given to a root that is itself a leaf.
template <typename Store>
void walkCodes(HuffmanNode* nodes, int32_t root, uint64_t rootLength, Store store)
{
    struct Pending {
        int32_t node;
        uint64_t code;
        uint64_t length;
    };
    Pending stack[1100];
    int depth = 0;
    if (nodes[root].left < 0) {
        nodes[root].code = 0;
        nodes[root].length = rootLength;
        nodes[root].hasCode = true;
        store(nodes[root]);
        return;
    }
    stack[depth++] = {root, 0, 0};
    while (depth > 0) {
        const Pending p = stack[--depth];
        HuffmanNode& node = nodes[p.node];
        if (node.left < 0) {
            node.code = p.code;
            node.length = p.length;
            node.hasCode = true;
            store(node);
            continue;
        }
        // Right first on the stack so that leaves are reached left to right.
        stack[depth++] = {node.right, p.code * 2 + 1, p.length + 1};
        stack[depth++] = {node.left, p.code * 2, p.length + 1};
    }
}

}  // namespace

HistogramGroups HistogramGroups::forGroupingLength(int32_t groupingLength)
{
    HistogramGroups groups;
    const int32_t q = std::max(groupingLength, 0) / 64;
    const int32_t n = std::max(q - std::min(q, 2), 2);
    int bin = 0;
    int32_t before = 1, last = 1;
    while (bin <= 254 && groups.count < 255) {
        const int g = groups.count;
        int32_t width = 1;
        if (g > n) {
            width = before + last;
            before = last;
            last = width;
        }
        width = std::min<int32_t>(width, 255 - bin);
        groups.start[g] = static_cast<int16_t>(bin);
        groups.width[g] = static_cast<int16_t>(width);
        bin += width;
        ++groups.count;
    }
    return groups;
}

void interpolatedGroupWeights(int32_t c, int32_t previous, int32_t next, int32_t w, int32_t* weights)
{
    const int32_t d = std::min(std::abs(c - next), std::abs(previous - c));
    const int32_t half = d / 2;
    const int32_t s = c >= previous ? std::max(c - half, previous) : std::min(c + half, previous);
    const int32_t e = next >= c ? std::min(c + half, next) : std::max(c - half, next);
    const int32_t h = w / 2;
    const int32_t step1 = (s - c) / std::max(h, 1);
    const int32_t step2 = (c - e) / (w - h);
    for (int32_t k = 0; k < w; ++k) {
        int32_t weight;
        if (w == 1)
            weight = c;
        else if (k < h)
            weight = s - std::min(k * step1, s);
        else
            weight = c - std::min(k * step2, c);
        weights[k] = weight == 0 ? 1 : weight;
    }
}

ZeroRun largestZeroRun(uint64_t zeros)
{
    uint32_t a = 1, b = 2;
    int position = 0;
    while (b <= zeros) {
        const uint32_t next = a + b;
        a = b;
        b = next;
        ++position;
    }
    return {a, position};
}

// --- HuffmanCoder -----------------------------------------------------------

bool HuffmanCoder::push(uint32_t weight, int32_t node)
{
    if (queueSize_ >= 1024) return false;
    auto before = [](const QueueEntry& a, const QueueEntry& b) {
        return a.weight != b.weight ? a.weight < b.weight : a.sequence < b.sequence;
    };
    int i = queueSize_++;
    queue_[i] = {weight, node, nextSequence_++};
    while (i > 0) {
        const int parent = (i - 1) / 2;
        if (!before(queue_[i], queue_[parent])) break;
        std::swap(queue_[i], queue_[parent]);
        i = parent;
    }
    return true;
}

HuffmanCoder::QueueEntry HuffmanCoder::pop()
{
    auto before = [](const QueueEntry& a, const QueueEntry& b) {
        return a.weight != b.weight ? a.weight < b.weight : a.sequence < b.sequence;
    };
    const QueueEntry top = queue_[0];
    queue_[0] = queue_[--queueSize_];
    int i = 0;
    for (;;) {
        const int l = 2 * i + 1, r = l + 1;
        int smallest = i;
        if (l < queueSize_ && before(queue_[l], queue_[smallest])) smallest = l;
        if (r < queueSize_ && before(queue_[r], queue_[smallest])) smallest = r;
        if (smallest == i) break;
        std::swap(queue_[i], queue_[smallest]);
        i = smallest;
    }
    return top;
}

int32_t HuffmanCoder::addLeaf(int32_t symbol)
{
    HuffmanNode& node = nodes_[nodeCount_];
    node = HuffmanNode{};
    node.symbol = symbol;
    return nodeCount_++;
}

void HuffmanCoder::buildCode(int groupCount, int32_t groupingLength)
{
    nodeCount_ = 0;
    queueSize_ = 0;
    nextSequence_ = 0;
    groupCount = std::clamp(groupCount, 0, 255);

    if (escapeCount != 0) {
        const uint32_t weight = 1024 * escapeCount - 512;
        push(weight, addLeaf(kEscape));
        push(weight, addLeaf(-kEscape));
    }
    push(1, addLeaf(kZeroRun));

    const HistogramGroups groups = HistogramGroups::forGroupingLength(groupingLength);
    const int lastGroup = std::min(groupCount, groups.count);
    auto level = [&](int g) -> int32_t {
        return (1024 * static_cast<int32_t>(groupedHistogram[g]) - 512) / groups.width[g];
    };
    int32_t previous = 0;
    bool overflow = false;
    for (int g = 0; g < lastGroup && !overflow; ++g) {
        const int32_t w = groups.width[g];
        const int32_t v = groups.start[g];
        const uint32_t r = groupedHistogram[g];
        if (r == 0) {
            previous = 0;
            continue;
        }
        const int32_t t = 1024 * static_cast<int32_t>(r) - 512;
        const int32_t c = t / w;
        const int32_t next = (g <= 252 && g + 1 < lastGroup && groupedHistogram[g + 1] != 0) ? level(g + 1)
                                                                                             : 0;
        int32_t weights[255];
        interpolatedGroupWeights(c, previous, next, w, weights);
        for (int32_t k = 0; k < w; ++k) {
            const int32_t symbol = v + k;
            if (symbol > 254) break;
            const int32_t weight = weights[k];
            if (symbol == 0) {
                push(static_cast<uint32_t>(2 * t), addLeaf(0));
                continue;
            }
            if (queueSize_ + 2 > 1024) {
                logError(reports_, kCapacityExceeded);
                return;
            }
            push(static_cast<uint32_t>(weight), addLeaf(symbol));
            push(static_cast<uint32_t>(weight), addLeaf(-symbol));
        }
        previous = c;
    }

    while (queueSize_ > 1) {
        const QueueEntry a = pop();
        const QueueEntry b = pop();
        HuffmanNode& parent = nodes_[nodeCount_];
        parent = HuffmanNode{};
        parent.left = a.node;
        parent.right = b.node;
        uint32_t weight = a.weight + b.weight;
        if (weight == 0) weight = 1;
        push(weight, nodeCount_++);
    }
    assignCodes(queue_[0].node);
}

void HuffmanCoder::assignCodes(int32_t root)
{
    for (HuffmanCode& c : codes_) c = HuffmanCode{};
    walkCodes(nodes_, root, 1, [this](const HuffmanNode& leaf) {
        codes_[leaf.symbol + kSymbolOffset] = {leaf.code, leaf.length};
    });
}

__attribute__((always_inline)) inline bool HuffmanCoder::encodeSymbol(BitWriter& writer, int32_t value,
                                                                      size_t capacity) const
{
    const int32_t magnitude = value < 0 ? -value : value;
    if (magnitude < 255) {
        const HuffmanCode& c = codes_[value + kSymbolOffset];
        if (c.length != 0) {
            if (!writer.fits(c.length, capacity)) return false;
            writer.write(c.code, static_cast<unsigned>(c.length));
            return true;
        }
    }
    const HuffmanCode& escape = codes_[(value > 0 ? kEscape : -kEscape) + kSymbolOffset];
    if (escape.length == 0 || !writer.fits(escapeWidth + escape.length, capacity)) return false;
    writer.write(escape.code, static_cast<unsigned>(escape.length));
    writer.write(static_cast<uint64_t>(static_cast<uint32_t>(std::abs(static_cast<int64_t>(value)))),
                 static_cast<unsigned>(escapeWidth));
    return true;
}

size_t HuffmanCoder::fail()
{
    if (reports_) {
        reports_->log(CodecLogLevel::Error, "Failed to encode symbol");
        reports_->statusEvent(2, kBitstreamError);
    }
    return 0;
}

size_t HuffmanCoder::encode(const int32_t* values, size_t count, uint8_t* out, size_t capacity,
                            int32_t groupingLength, int version)
{
    if (count == 0 || capacity == 0) return fail();
    std::fill(std::begin(rawHistogram_), std::end(rawHistogram_), 0u);
    escapeCount = 0;
    for (size_t i = 0; i < count; ++i) {
        const int64_t magnitude = std::abs(static_cast<int64_t>(values[i]));
        if (magnitude < 255)
            ++rawHistogram_[magnitude];
        else
            ++escapeCount;
    }

    const HistogramGroups groups = HistogramGroups::forGroupingLength(groupingLength);
    uint32_t top = escapeCount;
    int last = 0;
    for (int g = 0; g < groups.count; ++g) {
        uint32_t sum = 0;
        for (int b = 0; b < groups.width[g]; ++b) sum += rawHistogram_[groups.start[g] + b];
        groupedHistogram[g] = sum;
        top = std::max(top, sum);
        if (g >= 1 && sum != 0) last = g;
    }
    const uint32_t k = version >= 3 ? 15359u : 7167u;
    const unsigned fieldBits = version >= 3 ? 4 : 3;
    const uint64_t scale = k / top;
    auto scaled = [scale](uint32_t c) -> uint32_t {
        return c == 0 ? 0u : static_cast<uint32_t>(c * scale / 1024 + 1);
    };
    for (int g = 0; g <= last; ++g) groupedHistogram[g] = scaled(groupedHistogram[g]);
    for (int g = last + 1; g < 255; ++g) groupedHistogram[g] = 0;
    escapeCount = scaled(escapeCount);

    writer_.reset(out);
    if (!writer_.fits(8 + (static_cast<uint64_t>(last) + 2) * fieldBits, capacity)) return fail();
    writer_.write(static_cast<uint64_t>(last), 8);
    for (int g = 0; g <= last; ++g) writer_.write(groupedHistogram[g], fieldBits);
    writer_.write(escapeCount, fieldBits);

    buildCode(last + 1, groupingLength);

    // The symbols through a local copy of the writer: the bytes it stores
    // could otherwise reach the member's position for all the compiler
    // knows, so every write would reload and store it.
    BitWriter writer = writer_;
    const auto failed = [&] {
        writer_ = writer;
        return fail();
    };
    const HuffmanCode& zeroRun = codes_[kZeroRun + kSymbolOffset];
    const HuffmanCode& zero = codes_[kSymbolOffset];
    for (size_t i = 0; i < count;) {
        size_t zeros = 0;
        while (i + zeros < count && values[i + zeros] == 0) ++zeros;
        if (zeros >= 5) {
            const ZeroRun run = largestZeroRun(zeros);
            const uint64_t tail = static_cast<uint64_t>(run.position - 3);
            if (zero.length == 0 || zeroRun.length + 1 + tail <= run.length * zero.length) {
                if (!writer.fits(zeroRun.length, capacity)) return failed();
                writer.write(zeroRun.code, static_cast<unsigned>(zeroRun.length));
                if (!writer.fits(tail + 1, capacity)) return failed();
                writer.write((uint64_t{1} << tail) - 1, static_cast<unsigned>(tail));
                writer.write(0, 1);
            } else {
                for (uint32_t z = 0; z < run.length; ++z)
                    if (!encodeSymbol(writer, 0, capacity)) return failed();
            }
            i += run.length;
            continue;
        }
        if (!encodeSymbol(writer, values[i], capacity)) return failed();
        ++i;
    }
    writer_ = writer;
    const size_t size = writer_.size();
    if (size > capacity) logTooManyBytes(reports_, size, capacity);
    return size;
}

// --- CompactHuffmanCoder ----------------------------------------------------

void CompactHuffmanCoder::configure(int32_t bitRateKbps, int32_t escapeBits)
{
    const double exponent = std::floor((bitRateKbps - 64) / 64.0 + 0.5);
    range_ = 1 << static_cast<int>(std::clamp(exponent, 0.0, 16.0));
    escapeWidth = escapeBits;
}

int32_t CompactHuffmanCoder::addLeaf(int32_t symbol)
{
    if (nodeCount_ >= 724) return -1;
    HuffmanNode& node = nodes_[nodeCount_];
    node = HuffmanNode{};
    node.symbol = symbol;
    return nodeCount_++;
}

bool CompactHuffmanCoder::append(uint32_t weight, int32_t node)
{
    if (node < 0 || listSize_ >= 512 || listHead_ + listSize_ >= 1024) return false;
    list_[listHead_ + listSize_++] = {weight, node};
    return true;
}

bool CompactHuffmanCoder::insertSorted(uint32_t weight, int32_t node)
{
    if (node < 0 || listSize_ >= 512 || listHead_ + listSize_ >= 1024) return false;
    int32_t at = listHead_;
    const int32_t end = listHead_ + listSize_;
    while (at < end && list_[at].weight <= weight) ++at;
    for (int32_t i = end; i > at; --i) list_[i] = list_[i - 1];
    list_[at] = {weight, node};
    ++listSize_;
    return true;
}

bool CompactHuffmanCoder::buildCode(int n)
{
    nodeCount_ = 0;
    listHead_ = 0;
    listSize_ = 0;
    const int32_t m = range_;
    for (int32_t v = n; v <= m; ++v)
        if (!append(1, addLeaf(v)) || !append(1, addLeaf(-v))) return false;
    if (!append(1, addLeaf(m + 1)) || !append(1, addLeaf(-(m + 1)))) return false;
    const uint32_t zeroWeight = static_cast<uint32_t>(2000 * histogram[0]);
    if (!append(zeroWeight == 0 ? 1 : zeroWeight, addLeaf(0))) return false;
    for (int32_t i = 1; i < n; ++i) {
        if (i > m) {
            if (reports_) {
                reports_->log(CodecLogLevel::Error, "Histogram size exceeded turnover");
                reports_->statusEvent(2, kBitstreamError);
            }
            return false;
        }
        uint32_t weight = static_cast<uint32_t>(1000 * histogram[i]);
        if (weight == 0) weight = 1;
        if (!insertSorted(weight, addLeaf(i)) || !insertSorted(weight, addLeaf(-i))) {
            logError(reports_, kCapacityExceeded);
            return false;
        }
    }
    int32_t root = -1;
    for (;;) {
        if (listSize_ == 1) {
            root = list_[listHead_].node;
            break;
        }
        const ListEntry a = list_[listHead_];
        const ListEntry b = list_[listHead_ + 1];
        listHead_ += 2;
        listSize_ -= 2;
        if (nodeCount_ >= 724) return false;
        HuffmanNode& parent = nodes_[nodeCount_];
        parent = HuffmanNode{};
        parent.left = a.node;
        parent.right = b.node;
        const int32_t parentIndex = nodeCount_++;
        uint32_t weight = a.weight + b.weight;
        if (weight == 0) weight = 1;
        if (listSize_ == 0) {
            root = parentIndex;
            break;
        }
        if (!insertSorted(weight, parentIndex)) return false;
    }
    for (HuffmanCode& c : codes_) c = HuffmanCode{};
    walkCodes(nodes_, root, 0, [this, m](const HuffmanNode& leaf) {
        codes_[leaf.symbol + m + 1] = {leaf.code, leaf.length};
    });
    return true;
}

bool CompactHuffmanCoder::writeHistogram(const int32_t* values, size_t count, uint8_t* out, size_t capacity)
{
    std::fill(std::begin(histogram), std::end(histogram), uint64_t{0});
    for (size_t i = 0; i < count; ++i) {
        const int64_t magnitude = std::abs(static_cast<int64_t>(values[i]));
        if (magnitude <= 15) ++histogram[magnitude];
    }
    const uint64_t c = *std::max_element(std::begin(histogram), std::end(histogram));
    if (c > 15) {
        uint64_t s = 15360 / c;
        if (c * (s + 1) < 16384) ++s;
        for (uint64_t& bin : histogram) bin = bin * s / 1024;
    }
    int n = 1;
    const int highest = std::min(range_ + 1, 16) - 1;
    for (int i = highest; i >= 1; --i)
        if (histogram[i] != 0) {
            n = i + 1;
            break;
        }
    if (!buildCode(n)) return false;
    writer_.reset(out);
    if (!writer_.fits(4 + 4 * static_cast<uint64_t>(n), capacity)) return false;
    writer_.write(static_cast<uint64_t>(n - 1), 4);
    for (int i = 0; i < n; ++i) writer_.write(histogram[i], 4);
    return true;
}

bool CompactHuffmanCoder::encodeValue(int32_t value, size_t capacity)
{
    const int32_t m = range_;
    if (-(m + 1) < value && value < m + 1) {
        const HuffmanCode& c = codes_[value + m + 1];
        if (c.length == 0 || !writer_.fits(c.length, capacity)) return false;
        writer_.write(c.code, static_cast<unsigned>(c.length));
        return true;
    }
    const HuffmanCode& escape = codes_[(value < 1 ? -(m + 1) : m + 1) + m + 1];
    if (escape.length == 0 || !writer_.fits(escape.length + static_cast<uint64_t>(escapeWidth), capacity))
        return false;
    writer_.write(escape.code, static_cast<unsigned>(escape.length));
    writer_.write(static_cast<uint64_t>(std::abs(static_cast<int64_t>(value))),
                  static_cast<unsigned>(escapeWidth));
    return true;
}

size_t CompactHuffmanCoder::encode(const int32_t* values, size_t count, uint8_t* out, size_t capacity)
{
    if (!writeHistogram(values, count, out, capacity)) {
        logError(reports_, "Failed to write histogram, discarding data blok");
        return 0;
    }
    for (size_t i = 0; i < count; ++i)
        if (!encodeValue(values[i], capacity)) {
            if (reports_) {
                reports_->log(CodecLogLevel::Error, "Failed to encode symbol");
                reports_->statusEvent(2, kBitstreamError);
            }
            return 0;
        }
    const size_t size = writer_.size();
    if (size > capacity) logTooManyBytes(reports_, size, capacity);
    return size;
}

}  // namespace velorin
