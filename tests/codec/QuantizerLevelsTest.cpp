// The quantizer level tables of both precisions and the quantizer's
// construction, checked against the level values the stream format fixes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "codec/Quantizer.h"

namespace velorin {
namespace {

template <typename Q>
struct AlignedBlock {
    explicit AlignedBlock(unsigned char marker)
        : bytes(static_cast<unsigned char*>(std::aligned_alloc(64, sizeof(Q))))
    {
        std::memset(bytes, marker, sizeof(Q));
    }
    ~AlignedBlock() { std::free(bytes); }
    unsigned char* bytes;
};

struct TableCase {
    int32_t count, bits, start;
    double next;  // levels[start + 1]
    double top;   // levels[count - 1]
    float topFloat;
};

constexpr TableCase kTables[8] = {
    {32, 5, 3, 4.26, 55105.49367199248, 55105.4921875f},
    {64, 6, 6, 7.050000000000001, 58926.36438897459, 58926.36328125f},
    {128, 7, 13, 14.007499999999999, 64493.08314547676, 64493.08203125f},
    {256, 8, 29, 30.00775, 65344.091522008624, 65344.08984375f},
    {512, 9, 65, 66.01400000000001, 64749.151049808315, 64749.15234375f},
    {1024, 10, 144, 145.00512, 65115.62437075755, 65115.625f},
    {2048, 11, 325, 326.002625, 65383.00659691827, 65383.0078125f},
    {4096, 12, 748, 749.000263, 65525.114633844176, 65525.11328125f},
};

class QuantizerLevelsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        doubles = new (doubleBlock.bytes) Quantizer<double, true>(nullptr);
        floats = new (floatBlock.bytes) Quantizer<float, true>(nullptr);
    }
    AlignedBlock<Quantizer<double, true>> doubleBlock{0};
    AlignedBlock<Quantizer<float, true>> floatBlock{0};
    Quantizer<double, true>* doubles = nullptr;
    Quantizer<float, true>* floats = nullptr;
};

TEST_F(QuantizerLevelsTest, HeadersJoinAndTopLevelsOfEveryTable)
{
    for (int t = 0; t < 8; ++t) {
        SCOPED_TRACE(t);
        const TableCase& c = kTables[t];
        for (const auto* table : {&doubles->tables[t]}) {
            EXPECT_EQ(table->count, c.count);
            EXPECT_EQ(table->bits, c.bits);
            EXPECT_EQ(table->start, c.start);
        }
        EXPECT_EQ(floats->tables[t].count, c.count);
        EXPECT_EQ(floats->tables[t].bits, c.bits);
        EXPECT_EQ(floats->tables[t].start, c.start);
        const auto& levels = doubles->tables[t].levels;
        EXPECT_EQ(levels[c.start - 1], c.start - 1);
        EXPECT_EQ(levels[c.start], c.start);
        EXPECT_EQ(levels[c.start + 1], c.next);
        EXPECT_EQ(levels[c.count - 1], c.top);
        EXPECT_LT(levels[c.count - 1], 65536.0);
        EXPECT_GT(levels[c.count - 1] * kLevelTableRatio[t], 65536.0);
        EXPECT_EQ(floats->tables[t].levels[c.count - 1], c.topFloat);
        // Strictly rising, one apart up to the start, more than one from there.
        for (int i = 1; i < c.count; ++i) {
            const double step = levels[i] - levels[i - 1];
            if (i <= c.start)
                ASSERT_EQ(step, 1.0) << i;
            else
                ASSERT_GT(step, 1.0) << i;
        }
    }
}

TEST_F(QuantizerLevelsTest, LevelsAreTheSequentialProductNotAClosedForm)
{
    const auto& table0 = doubles->tables[0].levels;
    const double expected[] = {0, 1, 2, 3, 4.26, 6.049199999999999, 8.589863999999999, 12.197606879999997};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(table0[i], expected[i]) << i;
    EXPECT_EQ(table0[31], 55105.49367199248);
    for (int t = 0; t < 8; ++t) {
        volatile double x = kTables[t].start;
        for (int i = kTables[t].start + 1; i < kTables[t].count; ++i) {
            x = x * kLevelTableRatio[t];
            ASSERT_EQ(doubles->tables[t].levels[i], x) << t << ' ' << i;
        }
    }
    EXPECT_EQ(doubles->tables[6].levels[1000], 2599.292859206278);
    EXPECT_EQ(doubles->tables[6].levels[1500], 12126.158840151664);
    EXPECT_EQ(doubles->tables[7].levels[2000], 3985.9124582990044);
    EXPECT_EQ(doubles->tables[7].levels[3577], 32792.52980869371);
    EXPECT_LT(doubles->tables[7].levels[3576], 32768.0);
}

TEST_F(QuantizerLevelsTest, FloatLevelsAreTheDoubleLevelsRoundedOnce)
{
    for (int t = 0; t < 8; ++t)
        for (int i = 0; i < kTables[t].count; ++i)
            ASSERT_EQ(floats->tables[t].levels[i], static_cast<float>(doubles->tables[t].levels[i]))
                << t << ' ' << i;
    // A level whose exact value lies just below a midpoint of two floats.
    EXPECT_EQ(floats->tables[6].levels[590], 735.16259765625f);
    EXPECT_EQ(floats->tables[6].levels[1000], 2599.29296875f);
    EXPECT_EQ(floats->tables[6].levels[1500], 12126.1591796875f);
    EXPECT_EQ(floats->tables[7].levels[2000], 3985.912353515625f);
    EXPECT_EQ(floats->tables[7].levels[3000], 15167.013671875f);
    EXPECT_EQ(floats->tables[7].levels[749], 749.000244140625f);
}

TEST_F(QuantizerLevelsTest, FreshQuantizerHoldsItsContextAndFloors)
{
    auto* marker = reinterpret_cast<CorvexContext*>(this);
    auto* d = new (doubleBlock.bytes) Quantizer<double, true>(marker);
    auto* f = new (floatBlock.bytes) Quantizer<float, true>(marker);
    EXPECT_EQ(d->context, marker);
    EXPECT_EQ(f->context, marker);
    EXPECT_EQ(d->stepFloor, 0.000030517578125);
    EXPECT_EQ(f->stepFloor, 0.000030517578125f);
    EXPECT_EQ(d->multiplierFloor, 100000.0);
    EXPECT_EQ(f->multiplierFloor, 100000.0f);
}

TEST(QuantizerLevelLayout, TablesLieWholeRecordsApart)
{
    static_assert(alignof(Quantizer<double, true>) == 64 && alignof(LevelTable<float>) == 64);
    AlignedBlock<LevelTable<double>[8]> block(0);
    auto* first = reinterpret_cast<LevelTable<double>*>(block.bytes);
    EXPECT_EQ(reinterpret_cast<double*>(levelTableRow(first, 7)) - reinterpret_cast<double*>(first), 28728);
    AlignedBlock<LevelTable<float>[8]> floatBlock(0);
    auto* firstFloat = reinterpret_cast<LevelTable<float>*>(floatBlock.bytes);
    EXPECT_EQ(reinterpret_cast<float*>(levelTableRow(firstFloat, 1)) - reinterpret_cast<float*>(firstFloat),
              4112);
    EXPECT_EQ(levelTableEntry(first, 590), &first->levels[590]);
}

// Storage filled with a marker keeps it wherever the generator (and then the
// constructor) has nothing to write.
template <typename T>
void expectMarkersKept()
{
    constexpr unsigned char kMarker = 0xA5;
    T marker;
    std::memset(&marker, kMarker, sizeof marker);
    AlignedBlock<LevelTable<T>[8]> block(kMarker);
    auto* tables = reinterpret_cast<LevelTable<T>*>(block.bytes);
    fillQuantizerLevels(tables);
    for (int t = 0; t < 8; ++t) {
        for (int i = 0; i < kTables[t].start; ++i)
            ASSERT_EQ(std::memcmp(&tables[t].levels[i], &marker, sizeof(T)), 0) << t << ' ' << i;
        for (int i = kTables[t].count; i < kLevelSlots; ++i)
            ASSERT_EQ(std::memcmp(&tables[t].levels[i], &marker, sizeof(T)), 0) << t << ' ' << i;
    }

    AlignedBlock<Quantizer<T, true>> quantizerBlock(kMarker);
    auto* q = new (quantizerBlock.bytes) Quantizer<T, true>(nullptr);
    for (int t = 0; t < 8; ++t) {
        for (int i = 0; i < kTables[t].start; ++i) ASSERT_EQ(q->tables[t].levels[i], static_cast<T>(i));
        for (int i = kTables[t].count; i < kLevelSlots; ++i)
            ASSERT_EQ(std::memcmp(&q->tables[t].levels[i], &marker, sizeof(T)), 0) << t << ' ' << i;
        const auto* afterHeader = reinterpret_cast<const unsigned char*>(&q->tables[t].start + 1);
        const auto* end = reinterpret_cast<const unsigned char*>(&q->tables[t] + 1);
        for (; afterHeader < end; ++afterHeader) ASSERT_EQ(*afterHeader, kMarker) << t;
    }
    // Constructing again on the same storage resets the floors.
    q->stepFloor = 1;
    q->multiplierFloor = 2;
    q = new (quantizerBlock.bytes) Quantizer<T, true>(nullptr);
    EXPECT_EQ(q->stepFloor, T(0.000030517578125));
    EXPECT_EQ(q->multiplierFloor, T(100000));
}

TEST(QuantizerLevelMarkers, UnwrittenSlotsKeepTheirMarkerInBothPrecisions)
{
    expectMarkersKept<double>();
    expectMarkersKept<float>();
}

}  // namespace
}  // namespace velorin
