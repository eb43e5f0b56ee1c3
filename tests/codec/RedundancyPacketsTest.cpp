// The redundancy code against the reference vectors (recovery blocks made
// by the erasure coder the stream's receivers decode with), a decoder of
// the tests' own (Gaussian elimination over GF(2) on the same bit-matrix
// code, with the matrix elements computed here from the data files), and the
// redundancy packets' layout, padding and failures.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "codec/CodecReports.h"
#include "codec/Gf256.h"
#include "codec/RedundancyPackets.h"
#include "tests/codec/CodecTestSupport.h"

namespace velorin {

namespace {

using Block = std::vector<uint8_t>;

struct VectorCase {
    int number = 0, k = 0, m = 0, blockBytes = 0;
    std::string generator;
    uint32_t seed = 0;
    bool accepted = false;
    std::vector<Block> recovery;
};

Block fromHex(const std::string& hex)
{
    Block out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

std::vector<VectorCase> readVectors()
{
    std::ifstream in(std::string(VELORIN_TEST_DATA) + "/redundancy/vectors.txt");
    std::vector<VectorCase> cases;
    std::string line;
    VectorCase current;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "case") {
            current = VectorCase();
            words >> current.number;
        } else if (word == "k") {
            words >> current.k;
        } else if (word == "m") {
            words >> current.m;
        } else if (word == "B") {
            words >> current.blockBytes;
        } else if (word == "gen") {
            std::string seed;
            words >> current.generator >> seed;
            if (current.generator == "xorshift32")
                current.seed = static_cast<uint32_t>(std::stoul(seed, nullptr, 16));
        } else if (word == "status") {
            std::string status;
            words >> status;
            current.accepted = status == "ok";
        } else if (word == "block") {
            int r;
            std::string hex;
            words >> r >> hex;
            current.recovery.push_back(fromHex(hex));
        } else if (word == "end") {
            cases.push_back(current);
        }
    }
    return cases;
}

std::vector<Block> inputBlocks(const VectorCase& c)
{
    std::vector<Block> blocks(c.k, Block(c.blockBytes));
    uint32_t s = c.seed;
    for (int j = 0; j < c.k; ++j)
        for (int i = 0; i < c.blockBytes; ++i) {
            if (c.generator == "xorshift32") {
                s ^= s << 13;
                s ^= s >> 17;
                s ^= s << 5;
                blocks[j][i] = static_cast<uint8_t>(s >> 24);
            } else {
                blocks[j][i] = static_cast<uint8_t>((i * 31 + j * 17 + (i * j) % 251) & 255);
            }
        }
    return blocks;
}

// The field bit by bit, and the matrix elements from the data files.
using codec_test::fieldProduct;

uint8_t fieldQuotient(uint8_t x, uint8_t y)
{
    for (int inverse = 1; inverse < 256; ++inverse)
        if (fieldProduct(y, static_cast<uint8_t>(inverse)) == 1)
            return fieldProduct(x, static_cast<uint8_t>(inverse));
    return 0;
}

class MatrixData {
public:
    MatrixData()
    {
        std::ifstream rows(std::string(VELORIN_TEST_DATA) + "/redundancy/rows.txt");
        std::string line;
        while (std::getline(rows, line)) {
            if (line.empty() || line[0] == '#') continue;
            std::istringstream words(line);
            int m, r, n;
            words >> m >> r >> n;
            std::vector<int> values(n);
            for (int& v : values) words >> v;
            rows_[{m, r}] = values;
        }
        std::ifstream xy(std::string(VELORIN_TEST_DATA) + "/redundancy/xy.txt");
        while (std::getline(xy, line)) {
            if (line.empty() || line[0] == '#') continue;
            std::istringstream words(line);
            std::string kind;
            words >> kind;
            int m = 0, n;
            if (kind == "X") words >> m;
            words >> n;
            std::vector<int> values(n);
            for (int& v : values) words >> v;
            if (kind == "Y")
                y_ = values;
            else
                x_[m] = values;
        }
    }
    uint8_t element(int k, int m, int r, int j) const
    {
        if (k == 1 || r == 0) return 1;
        if (m <= 6) return static_cast<uint8_t>(rows_.at({m, r})[j]);
        const uint8_t y = static_cast<uint8_t>(y_[r - 1]);
        if (j == 0) return fieldQuotient(1, 1 ^ y);
        const uint8_t x = static_cast<uint8_t>(x_.at(m)[j - 1]);
        return fieldQuotient(x, x ^ y);
    }

private:
    std::map<std::pair<int, int>, std::vector<int>> rows_;
    std::map<int, std::vector<int>> x_;
    std::vector<int> y_;
};

const MatrixData& matrixData()
{
    static const MatrixData data;
    return data;
}

// Restores the k data blocks from k received blocks (index < k: data,
// else recovery index - k) by elimination over GF(2) on the 8k sub-blocks.
std::vector<Block> restore(const std::map<int, Block>& received, int k, int m, int bytes)
{
    const int unknowns = 8 * k, sub = bytes / 8;
    std::vector<std::vector<uint8_t>> rows;
    std::vector<Block> rhs;
    for (const auto& [index, block] : received) {
        for (int t = 0; t < 8; ++t) {
            std::vector<uint8_t> row(unknowns, 0);
            if (index < k) {
                row[8 * index + t] = 1;
            } else {
                for (int j = 0; j < k; ++j) {
                    uint8_t e = matrixData().element(k, m, index - k, j);
                    for (int step = 0; step < t; ++step) e = fieldProduct(e, 2);
                    for (int s = 0; s < 8; ++s)
                        if ((e >> s) & 1) row[8 * j + s] ^= 1;
                }
            }
            rows.push_back(row);
            rhs.emplace_back(block.begin() + t * sub, block.begin() + (t + 1) * sub);
        }
    }
    for (int column = 0; column < unknowns; ++column) {
        int pivot = column;
        while (pivot < static_cast<int>(rows.size()) && rows[pivot][column] == 0) ++pivot;
        if (pivot == static_cast<int>(rows.size())) return {};
        std::swap(rows[pivot], rows[column]);
        std::swap(rhs[pivot], rhs[column]);
        for (int other = 0; other < static_cast<int>(rows.size()); ++other) {
            if (other == column || rows[other][column] == 0) continue;
            for (int c = 0; c < unknowns; ++c) rows[other][c] ^= rows[column][c];
            for (int i = 0; i < sub; ++i) rhs[other][i] ^= rhs[column][i];
        }
    }
    std::vector<Block> data(k, Block(bytes));
    for (int j = 0; j < k; ++j)
        for (int t = 0; t < 8; ++t) std::memcpy(data[j].data() + t * sub, rhs[8 * j + t].data(), sub);
    return data;
}

struct RecordedReports : CodecReports {
    std::vector<std::string> logs, events, messages;
    void log(CodecLogLevel level, const char* text) override
    {
        logs.push_back(std::to_string(static_cast<int>(level)) + " " + text);
    }
    void statusEvent(int kind, const char* text) override
    {
        events.push_back(std::to_string(kind) + " " + text);
    }
    void reportMessage(CodecLogLevel, const char* text) override { messages.push_back(text); }
};

struct SentPacket {
    Block bytes;
    int64_t value;
    int priority;
};

void recordPacket(void* target, const uint8_t* data, size_t size, int64_t value, int priority)
{
    static_cast<std::vector<SentPacket>*>(target)->push_back({Block(data, data + size), value, priority});
}

uint64_t headerBits(const Block& packet, int from, int bits)
{
    uint64_t value = 0;
    for (int i = 0; i < bits; ++i) {
        const int at = from + i;
        value = (value << 1) | ((packet[at >> 3] >> (7 - (at & 7))) & 1u);
    }
    return value;
}

}  // namespace

TEST(RedundancyCode, EveryReferenceVectorBitExactAndTheRefusedGroupsFail)
{
    const std::vector<VectorCase> cases = readVectors();
    ASSERT_EQ(cases.size(), 38u);
    int accepted = 0;
    for (const VectorCase& c : cases) {
        const std::vector<Block> data = inputBlocks(c);
        std::vector<const uint8_t*> pointers;
        for (const Block& b : data) pointers.push_back(b.data());
        std::vector<uint8_t> recovery(static_cast<size_t>(c.m) * c.blockBytes);
        const bool ok = encodeRecoveryBlocks(pointers.data(), c.k, c.m, c.blockBytes, recovery.data());
        ASSERT_EQ(ok, c.accepted) << "case " << c.number;
        if (!ok) continue;
        ++accepted;
        ASSERT_EQ(static_cast<int>(c.recovery.size()), c.m) << "case " << c.number;
        for (int r = 0; r < c.m; ++r)
            ASSERT_EQ(Block(recovery.begin() + r * c.blockBytes, recovery.begin() + (r + 1) * c.blockBytes),
                      c.recovery[r])
                << "case " << c.number << " block " << r;
    }
    EXPECT_EQ(accepted, 34);
}

// Any k of the k + m blocks give the data back.
TEST(RedundancyCode, AnyKOfTheBlocksRestoreTheData)
{
    for (const VectorCase& c : readVectors()) {
        if (!c.accepted || c.k < 2 || c.k > 64 || c.m < 2) continue;
        const std::vector<Block> data = inputBlocks(c);
        const int lost = std::min(c.m, c.k);
        std::vector<std::vector<int>> patterns;
        std::vector<int> firstData, lastData, scattered;
        for (int i = 0; i < lost; ++i) {
            firstData.push_back(i);
            lastData.push_back(c.k - 1 - i);
            scattered.push_back((i * 7 + 3) % c.k);
        }
        patterns = {{}, firstData, lastData, scattered};
        for (const std::vector<int>& missing : patterns) {
            std::map<int, Block> received;
            for (int j = 0; j < c.k; ++j)
                if (std::find(missing.begin(), missing.end(), j) == missing.end()) received[j] = data[j];
            for (int r = 0; r < c.m && static_cast<int>(received.size()) < c.k; ++r)
                received[c.k + r] = c.recovery[r];
            ASSERT_EQ(static_cast<int>(received.size()), c.k);
            EXPECT_EQ(restore(received, c.k, c.m, c.blockBytes), data)
                << "case " << c.number << ", " << missing.size() << " data blocks lost";
        }
    }
}

TEST(RedundancyPackets, GroupOfThreePadsToTheLongestAndSendsOneXorPacket)
{
    RecordedReports reports;
    std::vector<SentPacket> sent;
    TrpState* state = createTrpState(&reports, {recordPacket, &sent});
    ASSERT_NE(state, nullptr);
    std::vector<Block> packets;
    for (int size : {100, 180, 150}) {
        Block p(size);
        for (int i = 0; i < size; ++i) p[i] = static_cast<uint8_t>(i * 13 + size);
        p[1] = 0x40;
        packets.push_back(p);
        collectDataPacket(*state, p.data(), p.size(), 3, 1, 2, 0x1234567890ull + packets.size(), 2040);
    }
    ASSERT_EQ(sent.size(), 1u);
    const Block& packet = sent[0].bytes;
    ASSERT_EQ(packet.size(), 195u);
    EXPECT_EQ(sent[0].value, -1);
    EXPECT_EQ(sent[0].priority, 0);
    EXPECT_EQ(packet[0], 2);
    EXPECT_EQ(headerBits(packet, 8, 1), 1u);
    EXPECT_EQ(headerBits(packet, 9, 32), 0x34567891u);  // the first packet's counter, low 32 bits
    EXPECT_EQ(headerBits(packet, 41, 16), 2040u);
    EXPECT_EQ(headerBits(packet, 57, 8), 0u);
    EXPECT_EQ(headerBits(packet, 65, 8), 3u);
    EXPECT_EQ(headerBits(packet, 73, 8), 1u);
    EXPECT_EQ(headerBits(packet, 81, 7), 0u);
    // The padded copies: bit 0x04 and the pad length in the last byte.
    Block expected(184, 0);
    for (const Block& p : packets) {
        Block padded(p);
        const int pad = 184 - static_cast<int>(p.size());
        padded.resize(184, 0);
        padded[1] |= 0x04;
        padded[183] = static_cast<uint8_t>(pad);
        for (int i = 0; i < 184; ++i) expected[i] ^= padded[i];
    }
    EXPECT_EQ(Block(packet.begin() + 11, packet.end()), expected);
    EXPECT_TRUE(reports.logs.empty());
    releaseTrpState(state);
}

TEST(RedundancyPackets, SingleBlocksCopiesFailedGroupsAndOversizedPackets)
{
    struct Case {
        const char* what;
        int k, m, size, groups;
        size_t sentCount;
        const char* event;
        const char* log;
    };
    const Case cases[] = {
        {"k 1, m 2: two copies per packet", 1, 2, 64, 3, 6, nullptr, nullptr},
        {"k + m over 256", 200, 60, 64, 1, 0, "1 Failed to generate data for reduedundant blocks",
         "3 Failed to generate data for redundant blocks"},
        {"2,040 bytes give 2,051-byte packets", 4, 2, 2040, 1, 0, nullptr,
         "4 Redundancy packet too large: 2051 bytes"},
        {"k 0: off", 0, 4, 64, 5, 0, nullptr, nullptr},
        {"m 0: off", 4, 0, 64, 5, 0, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        RecordedReports reports;
        std::vector<SentPacket> sent;
        TrpState* state = createTrpState(&reports, {recordPacket, &sent});
        ASSERT_NE(state, nullptr);
        const int perGroup = std::max(c.k, 1);
        for (int i = 0; i < perGroup * c.groups; ++i) {
            Block p(c.size, static_cast<uint8_t>(i + 1));
            collectDataPacket(*state, p.data(), p.size(), c.k, c.m, 3, i, 2040);
        }
        EXPECT_EQ(sent.size(), c.sentCount) << c.what;
        if (c.k == 1) {
            for (size_t i = 0; i < sent.size(); ++i) {
                EXPECT_EQ(sent[i].bytes.size(), 75u);
                EXPECT_EQ(Block(sent[i].bytes.begin() + 11, sent[i].bytes.end()),
                          Block(64, static_cast<uint8_t>(i / 2 + 1)));
                EXPECT_EQ(headerBits(sent[i].bytes, 57, 8), i % 2);
            }
        }
        if (c.event != nullptr) {
            EXPECT_EQ(reports.events, std::vector<std::string>({c.event})) << c.what;
        }
        if (c.log != nullptr) {
            ASSERT_FALSE(reports.logs.empty()) << c.what;
            EXPECT_EQ(reports.logs[0], c.log) << c.what;
        }
        if (c.event == nullptr && c.log == nullptr) {
            EXPECT_TRUE(reports.logs.empty()) << c.what;
            EXPECT_TRUE(reports.events.empty()) << c.what;
        }
        releaseTrpState(state);
    }
}

}  // namespace velorin
