// The two entropy coders of the audio blocks. Each sends a small scaled
// histogram and then the values as prefix codes; the code is rebuilt from
// the histogram by a fixed construction that a decoder repeats exactly.
//
// HuffmanCoder (stream versions 1 and up): values -254..+254 direct, larger
// magnitudes as an escape symbol (+255 / -255) plus R bits, runs of zeros as
// the zero-run symbol (+256) plus a unary tail; the histogram is grouped with
// group widths that grow like Fibonacci numbers.
// CompactHuffmanCoder (version 0): values -M..+M direct, others escaped, a
// 16-entry histogram of 4-bit counts.
//
// Everything lives in the coder objects; coding allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/BitWriter.h"

namespace velorin {

class CodecReports;

struct HuffmanCode {
    uint64_t code = 0;
    uint64_t length = 0;  // 0: no code
};

struct HuffmanNode {
    int32_t left = -1;  // -1: a leaf
    int32_t right = -1;
    int32_t symbol = 0;
    uint64_t code = 0;
    uint64_t length = 0;
    bool hasCode = false;
};

// The grouping of the wide histogram for one grouping length: groups 0 to n
// one bin wide, then each group as wide as the two before together, the last
// cut at bin 254.
struct HistogramGroups {
    static HistogramGroups forGroupingLength(int32_t groupingLength);
    int count = 0;
    int16_t start[255] = {};
    int16_t width[255] = {};
};

// The leaf weights of one group of width w and level c between the levels
// of the groups before and after it (0 where none), interpolated from the
// start level to the end level; a weight of 0 becomes 1.
void interpolatedGroupWeights(int32_t c, int32_t previous, int32_t next, int32_t w, int32_t* weights);

// The zero-run lengths 1, 2, 3, 5, 8, 13, ...: the largest not above z and
// its position in the sequence (counted from 0).
struct ZeroRun {
    uint32_t length;
    int position;
};
ZeroRun largestZeroRun(uint64_t zeros);

class HuffmanCoder {
public:
    static constexpr int kSymbolOffset = 255;  // code table index = symbol + 255
    static constexpr int32_t kZeroRun = 256;
    static constexpr int32_t kEscape = 255;

    explicit HuffmanCoder(CodecReports* reports = nullptr) : reports_(reports) {}

    uint64_t escapeWidth = 8;  // R: bits of an escaped magnitude

    // Codes count values (count >= 1) into out; the number of bytes, 0 when
    // a code did not fit (the block is then to be discarded).
    size_t encode(const int32_t* values, size_t count, uint8_t* out, size_t capacity, int32_t groupingLength,
                  int version);

    // The code construction from the scaled group counts (groupedHistogram,
    // groupCount of them) and the scaled escape count.
    void buildCode(int groupCount, int32_t groupingLength);

    const HuffmanCode& code(int32_t symbol) const { return codes_[symbol + kSymbolOffset]; }
    uint32_t groupedHistogram[255] = {};
    uint32_t escapeCount = 0;

private:
    struct QueueEntry {
        uint32_t weight;
        int32_t node;
        uint32_t sequence;
    };
    bool push(uint32_t weight, int32_t node);
    QueueEntry pop();
    int32_t addLeaf(int32_t symbol);
    bool encodeSymbol(BitWriter& writer, int32_t value, size_t capacity) const;
    void assignCodes(int32_t root);
    size_t fail();

    CodecReports* reports_;
    uint32_t rawHistogram_[255] = {};
    HuffmanCode codes_[512] = {};
    HuffmanNode nodes_[1025] = {};
    int32_t nodeCount_ = 0;
    QueueEntry queue_[1024] = {};
    int32_t queueSize_ = 0;
    uint32_t nextSequence_ = 0;
    BitWriter writer_;
};

class CompactHuffmanCoder {
public:
    explicit CompactHuffmanCoder(CodecReports* reports = nullptr) : reports_(reports) {}

    // M = 2^floor((B - 64) / 64 + 0.5) for the bit rate B in kbit/s, and the
    // escape width.
    void configure(int32_t bitRateKbps, int32_t escapeBits);
    void setRange(int32_t range) { range_ = range; }
    int32_t range() const { return range_; }
    int32_t escapeWidth = 8;

    size_t encode(const int32_t* values, size_t count, uint8_t* out, size_t capacity);
    // Counts, scales and writes the histogram and builds the code; the
    // values' codes then follow in the same bit stream (encodeValue).
    bool writeHistogram(const int32_t* values, size_t count, uint8_t* out, size_t capacity);
    bool encodeValue(int32_t value, size_t capacity);
    size_t size() const { return writer_.size(); }

    bool buildCode(int n);
    const HuffmanCode& code(int32_t symbol) const { return codes_[symbol + range_ + 1]; }
    uint64_t histogram[16] = {};

private:
    struct ListEntry {
        uint32_t weight;
        int32_t node;
    };
    bool append(uint32_t weight, int32_t node);
    bool insertSorted(uint32_t weight, int32_t node);
    int32_t addLeaf(int32_t symbol);

    CodecReports* reports_;
    int32_t range_ = 16;
    HuffmanCode codes_[724] = {};
    HuffmanNode nodes_[724] = {};
    int32_t nodeCount_ = 0;
    ListEntry list_[1024] = {};
    int32_t listHead_ = 0;
    int32_t listSize_ = 0;
    BitWriter writer_;
};

}  // namespace velorin
