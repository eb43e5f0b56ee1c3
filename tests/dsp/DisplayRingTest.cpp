#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <thread>
#include <vector>

#include "dsp/DisplayRing.h"
#include "dsp/DisplayRingState.h"

namespace velorin {

namespace {

std::unique_ptr<DisplayRing> makeRing(int32_t span, int32_t factor, bool halfRate = false)
{
    return std::unique_ptr<DisplayRing>(new DisplayRing(nullptr, span, factor, halfRate));
}

float* storageOf(const DisplayRing& ring)
{
    return RingState::buffer(ring).load()->storage;
}

// Writes the values first, first + 1, ... one block at a time.
void writeCounting(DisplayRing& ring, float first, int32_t count, int32_t slot)
{
    std::vector<float> values(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) values[static_cast<size_t>(i)] = first + static_cast<float>(i);
    ring.write(values.data(), count, slot);
}

TEST(DisplayRingTest, CapacityFollowsSpanFactorAndHalfRate)
{
    struct Case {
        int32_t span, factor;
        bool halfRate;
        int32_t capacity;
    };
    const Case cases[] = {
        {192000, 4, false, 124672}, {19200, 1, false, 31072}, {192000, 1, true, 40672},
        {192000, 1, false, 52672},  {48000, 1, false, 34672},
    };
    for (const Case& c : cases) {
        auto ring = makeRing(c.span, c.factor, c.halfRate);
        EXPECT_EQ(ring->capacity().load(), c.capacity) << c.span << " " << c.factor;
        EXPECT_EQ(ring->oversampling(), 1);
        EXPECT_FALSE(RingState::growPending(*ring).load());
        EXPECT_EQ(RingState::retiredBuffer(*ring).load(), nullptr);
        ASSERT_NE(storageOf(*ring), nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(storageOf(*ring)) % 64, 0u);
        EXPECT_EQ(ring->chunkBuffer(0) != nullptr, c.factor != 1);
        EXPECT_EQ(ring->fftBuffer(1) != nullptr, c.factor != 1);
        EXPECT_EQ(ring->newCount(11, 1).load(), -1);
        EXPECT_EQ(RingState::lastPos(*ring)[0][0].load(), -1);
    }
}

TEST(DisplayRingTest, FadeTables)
{
    auto ring = makeRing(48000, 4);
    for (int k = 0; k < 32; ++k) {
        const double v = std::sin((k + 0.5) * std::numbers::pi / 64.0);
        EXPECT_NEAR(ring->edgeFade()[k], v, 1e-7);
        EXPECT_EQ(ring->edgeFade()[255 - k], ring->edgeFade()[k]);
    }
    for (int k = 0; k < 128; ++k) {
        EXPECT_NEAR(ring->crossfadeIn()[k], std::sin((k + 0.5) * std::numbers::pi / 256.0), 1e-7);
        EXPECT_EQ(ring->crossfadeOut()[k], ring->crossfadeIn()[127 - k]);
    }
}

TEST(DisplayRingTest, BlockWritesWrapAndStampTheirSlot)
{
    auto ring = makeRing(19200, 1);
    const int32_t cap = ring->capacity().load();
    writeCounting(*ring, 0.0f, cap - 10, 3);
    EXPECT_EQ(ring->writePos().load(), cap - 10);
    EXPECT_EQ(ring->slotPos(3).load(), cap - 10);
    EXPECT_EQ(ring->wrapCount().load(), 0);

    // A block across the end continues at 0.
    writeCounting(*ring, 1000000.0f, 25, 5);
    EXPECT_EQ(ring->writePos().load(), 15);
    EXPECT_EQ(ring->slotPos(5).load(), 15);
    EXPECT_EQ(ring->slotPos(3).load(), cap - 10);
    EXPECT_EQ(ring->wrapCount().load(), 1);
    EXPECT_EQ(storageOf(*ring)[cap - 1], 1000009.0f);
    EXPECT_EQ(storageOf(*ring)[0], 1000010.0f);
    EXPECT_EQ(storageOf(*ring)[14], 1000024.0f);

    // A block longer than the ring wraps more than once.
    writeCounting(*ring, 0.0f, 2 * cap + 7, 0);
    EXPECT_EQ(ring->writePos().load(), 22);
    EXPECT_EQ(ring->wrapCount().load(), 3);
}

TEST(DisplayRingTest, SingleValuesAdvanceWithoutStampingSlots)
{
    auto ring = makeRing(19200, 1);
    const int32_t cap = ring->capacity().load();
    for (int32_t i = 0; i < cap + 2; ++i) ring->write(static_cast<float>(i));
    EXPECT_EQ(ring->writePos().load(), 2);
    EXPECT_EQ(ring->wrapCount().load(), 1);
    EXPECT_EQ(storageOf(*ring)[1], static_cast<float>(cap + 1));
    EXPECT_EQ(storageOf(*ring)[cap - 1], static_cast<float>(cap - 1));
    for (int s = 0; s < kDisplayBlockSlots; ++s) EXPECT_EQ(ring->slotPos(s).load(), 0);
}

TEST(DisplayRingTest, WritesWhileCommittingAreDropped)
{
    auto ring = makeRing(19200, 1);
    writeCounting(*ring, 1.0f, 10, 0);
    RingState::committing(*ring).store(1);
    writeCounting(*ring, 500.0f, 10, 2);
    EXPECT_EQ(ring->writePos().load(), 10);  // block dropped, position kept
    EXPECT_EQ(ring->slotPos(2).load(), 10);  // slot still stamped
    ring->write(77.0f);
    EXPECT_EQ(ring->writePos().load(), 11);  // single value lost, position advanced
    EXPECT_EQ(storageOf(*ring)[10], 0.0f);
    RingState::committing(*ring).store(0);
    ring->write(78.0f);
    EXPECT_EQ(storageOf(*ring)[11], 78.0f);
    EXPECT_EQ(ring->busy().load(), 0);
}

TEST(DisplayRingTest, RequestCapacity)
{
    auto ring = makeRing(19200, 1);
    ring->setRate(48000.0f);
    ASSERT_EQ(ring->capacity().load(), 31072);

    // 50,000 / 48,000 > 0.06: the samples alone, plus 65,536.
    EXPECT_FALSE(ring->requestCapacity(50000, 0.25f));
    EXPECT_EQ(RingState::requestedCapacity(*ring).load(), 115536);

    // A short ask adds the seconds of history; a smaller need keeps the larger request.
    EXPECT_FALSE(ring->requestCapacity(1000, 0.25f));
    EXPECT_EQ(RingState::requestedCapacity(*ring).load(), 115536);
    auto fresh = makeRing(19200, 1);
    fresh->setRate(48000.0f);
    EXPECT_FALSE(fresh->requestCapacity(1000, 0.25f));
    EXPECT_EQ(RingState::requestedCapacity(*fresh).load(), 1000 + 12000 + 65536);

    // An oversampled ring needs 4 x 65,536 on top.
    auto over = makeRing(192000, 4);
    RingState::oversampling(*over) = 4;
    over->setRate(48000.0f);
    EXPECT_FALSE(over->requestCapacity(20000, 0.0f));
    EXPECT_EQ(RingState::requestedCapacity(*over).load(), 20000 + 4 * 65536);

    // Enough room: true, and no growth is asked beyond what is there.
    auto big = makeRing(1920000, 1);
    EXPECT_TRUE(big->requestCapacity(50000, 0.0f));
    big->publish(0);
    EXPECT_FALSE(RingState::growPending(*big).load());

    // Absurd asks are bounded instead of overflowing.
    auto huge = makeRing(19200, 1);
    EXPECT_FALSE(huge->requestCapacity(2147483647, 1.0e30f));
    EXPECT_GT(RingState::requestedCapacity(*huge).load(), 0);
}

// The growth of the documented example: capacity 31,072, writePos 100, a
// request for 115,536 floats.
class DisplayRingGrowthTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ring = makeRing(19200, 1);
        ring->setRate(48000.0f);
        const int32_t cap = ring->capacity().load();
        // storage[j] = j for j >= 100, storage[j] = cap + j below 100.
        writeCounting(*ring, 0.0f, cap + 100, 0);
        ASSERT_EQ(ring->writePos().load(), 100);
        oldRecord = RingState::buffer(*ring).load();
    }

    void askForMore() { ring->requestCapacity(50000, 0.0f); }

    std::unique_ptr<DisplayRing> ring;
    DisplayRingBuffer* oldRecord = nullptr;
};

TEST_F(DisplayRingGrowthTest, PublishSwapsInALargerStorageKeepingDistances)
{
    askForMore();
    ring->publish(0);
    ASSERT_TRUE(RingState::growPending(*ring).load());
    EXPECT_EQ(RingState::retiredBuffer(*ring).load(), oldRecord);
    EXPECT_EQ(RingState::newCapacity(*ring), 144224);
    EXPECT_EQ(ring->capacity().load(), 31072);  // not yet committed
    const float* s = storageOf(*ring);
    ASSERT_NE(s, oldRecord->storage);
    for (int32_t j = 100; j < 31072; ++j) ASSERT_EQ(s[113252 + (j - 100)], static_cast<float>(j)) << j;
    for (int32_t j = 0; j < 100; ++j) ASSERT_EQ(s[j], static_cast<float>(31072 + j)) << j;
    EXPECT_EQ(s[100], 0.0f);
    EXPECT_EQ(s[113251], 0.0f);

    // While the growth is pending writes go to the new storage and wrap at
    // the old capacity.
    writeCounting(*ring, -1.0f, 31072 - 100 + 1, 0);
    EXPECT_EQ(ring->writePos().load(), 1);
    EXPECT_EQ(s[31071], -1.0f + 30971.0f);

    // No second growth while one is pending.
    ring->requestCapacity(400000, 0.0f);
    DisplayRingBuffer* current = RingState::buffer(*ring).load();
    ring->publish(1);
    EXPECT_EQ(RingState::buffer(*ring).load(), current);
    EXPECT_EQ(RingState::newCapacity(*ring), 144224);

    // The next fetch commits.
    ring->fetch(0, 0.0f);
    EXPECT_FALSE(RingState::growPending(*ring).load());
    EXPECT_EQ(RingState::retiredBuffer(*ring).load(), nullptr);
    EXPECT_EQ(ring->capacity().load(), 144224);

    // Then the larger request grows again.
    ring->publish(1);
    EXPECT_TRUE(RingState::growPending(*ring).load());
    EXPECT_EQ(RingState::newCapacity(*ring), ((400000 + 65536 + 16) / 16) * 16 + 28672);
    ring->fetch(3, 0.0f);
    EXPECT_EQ(ring->capacity().load(), RingState::newCapacity(*ring));
}

TEST_F(DisplayRingGrowthTest, ReaderInsideRetiredStorageHoldsItBack)
{
    ring->publish(0);  // slotPos 0 is writePos 100
    DisplayRingReadLease lease;
    ring->fetch(4, 0.0f);
    // Reader of view 4, sub 1 takes the storage before the growth.
    ASSERT_TRUE(ring->beginRead(4, 1, &lease));
    EXPECT_EQ(lease.record, oldRecord);
    EXPECT_EQ(lease.capacity, 31072);
    EXPECT_EQ(lease.readEnd, 100);
    EXPECT_EQ(oldRecord->useCount[9].load(), 1);

    askForMore();
    ring->publish(0);
    ASSERT_TRUE(RingState::growPending(*ring).load());
    for (int i = 0; i < 3; ++i) {
        ring->fetch(i, 0.0f);
        EXPECT_EQ(RingState::retiredBuffer(*ring).load(), oldRecord);
        EXPECT_EQ(ring->capacity().load(), 31072);
    }
    // The reader still reads its storage: the newest value before readEnd.
    float tail[4] = {};
    ASSERT_EQ(ring->copyOut(lease, tail, 4, 0), 4);
    EXPECT_EQ(tail[3], static_cast<float>(31072 + 99));
    EXPECT_EQ(tail[0], static_cast<float>(31072 + 96));

    ring->endRead(&lease);
    EXPECT_EQ(lease.record, nullptr);
    ring->fetch(0, 0.0f);
    EXPECT_EQ(RingState::retiredBuffer(*ring).load(), nullptr);
    EXPECT_EQ(ring->capacity().load(), 144224);
}

TEST_F(DisplayRingGrowthTest, ReaderTakingARecordHoldsBackTheCommit)
{
    askForMore();
    ring->publish(0);
    RingState::readerBusy(*ring)[5].store(1);
    ring->fetch(0, 0.0f);
    EXPECT_TRUE(RingState::growPending(*ring).load());
    EXPECT_EQ(RingState::retiredBuffer(*ring).load(), oldRecord);
    RingState::readerBusy(*ring)[5].store(0);
    ring->fetch(0, 0.0f);
    EXPECT_FALSE(RingState::growPending(*ring).load());
}

// Two storage users inside at once, one of them leaves: the commit must
// wait for the other and, when it is still inside after the wait, keep the
// retired storage for a later fetch instead of freeing it.
TEST_F(DisplayRingGrowthTest, StorageUserStillInsideAfterTheWaitKeepsRetiredStorage)
{
    float* first = ring->enterStorage();
    float* second = ring->enterStorage();
    ASSERT_EQ(first, oldRecord->storage);
    ASSERT_EQ(second, oldRecord->storage);
    askForMore();
    ring->publish(0);
    ring->leaveStorage();

    const auto start = std::chrono::steady_clock::now();
    ring->fetch(0, 0.0f);
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GT(waited, 0.5);
    EXPECT_EQ(RingState::retiredBuffer(*ring).load(), oldRecord);
    EXPECT_TRUE(RingState::growPending(*ring).load());
    EXPECT_EQ(ring->capacity().load(), 31072);
    EXPECT_EQ(ring->committing(), 0);
    // The user that stayed inside still owns valid memory.
    first[0] = 42.0f;
    EXPECT_EQ(oldRecord->storage[0], 42.0f);

    ring->leaveStorage();
    ring->fetch(0, 0.0f);
    EXPECT_EQ(RingState::retiredBuffer(*ring).load(), nullptr);
    EXPECT_EQ(ring->capacity().load(), 144224);
}

TEST(DisplayRingTest, PublishPlacesDisplayPosBehindTheSlotByTheDelay)
{
    auto ring = makeRing(19200, 1);
    ring->setRate(48000.0f);
    const int32_t cap = ring->capacity().load();
    writeCounting(*ring, 0.0f, 5000, 2);

    ring->setDelaySeconds(0.01f);  // 480 floats
    ring->publish(2);
    EXPECT_EQ(RingState::displayPos(*ring).load(), 5000 - 480);

    // Below 0 it wraps upward by whole capacities.
    ring->setDelaySeconds(0.25f);  // 12,000 floats
    ring->publish(2);
    EXPECT_EQ(RingState::displayPos(*ring).load(), 5000 - 12000 + cap);
    ring->setDelaySeconds(1.5f);  // 72,000 floats, more than two capacities
    ring->publish(2);
    EXPECT_EQ(RingState::displayPos(*ring).load(), 5000 - 72000 + 3 * cap);

    // An oversampled ring counts four floats per sample of the open chunk.
    auto over = makeRing(192000, 4);
    RingState::oversampling(*over) = 4;
    over->clear();
    over->setRate(48000.0f);
    EXPECT_EQ(RingState::rate(*over).load(), 192000.0f);
    writeCounting(*over, 0.0f, 1024, 1);
    RingState::chunkFill(*over) = 100;
    RingState::delaySeconds(*over) = 0.0f;
    over->publish(1);
    EXPECT_EQ(RingState::displayPos(*over).load(), 1024 + 400);
}

TEST(DisplayRingTest, FetchSetsBothWindowsOfTheView)
{
    auto ring = makeRing(19200, 1);
    ring->setRate(48000.0f);
    const int32_t cap = ring->capacity().load();
    writeCounting(*ring, 0.0f, 6000, 0);
    ring->publish(0);
    ASSERT_EQ(RingState::displayPos(*ring).load(), 6000);

    ring->fetch(7, 0.1f);  // 4,800 floats back
    EXPECT_EQ(ring->readEnd(7, 0).load(), 1200);
    EXPECT_EQ(ring->readEnd(7, 1).load(), 1200);
    EXPECT_EQ(ring->readEnd(6, 0).load(), 0);

    // A backlog beyond displayPos + capacity leaves a negative window end.
    ring->fetch(2, 1.0f);  // 48,000 floats back
    EXPECT_EQ(ring->readEnd(2, 0).load(), (6000 + cap - 48000) % cap);
    EXPECT_LT(ring->readEnd(2, 0).load(), 0);

    // Readers wrap it: the floats ending there are the ones 48,000 back.
    float out[3] = {};
    ASSERT_EQ(ring->read(2, 0, out, 3, 0), 3);
    const int32_t end = (6000 + cap - 48000) % cap + cap;
    for (int i = 0; i < 3; ++i) {
        const int32_t index = end - 3 + i;
        EXPECT_EQ(out[i], index < 6000 ? static_cast<float>(index) : 0.0f);
    }
}

TEST(DisplayRingTest, ReadEndsAtTheWindowAcrossTheWrap)
{
    auto ring = makeRing(19200, 1);
    const int32_t cap = ring->capacity().load();
    writeCounting(*ring, 0.0f, cap + 50, 0);
    ring->publish(0);
    ring->fetch(0, 0.0f);
    ASSERT_EQ(ring->readEnd(0, 0).load(), 50);

    std::vector<float> out(120);
    ASSERT_EQ(ring->read(0, 1, out.data(), 120, 0), 120);
    for (int i = 0; i < 120; ++i)
        EXPECT_EQ(out[static_cast<size_t>(i)], static_cast<float>(cap + 50 - 120 + i)) << i;
    // With a delay of its own the reader ends earlier.
    ASSERT_EQ(ring->read(0, 0, out.data(), 10, 40), 10);
    EXPECT_EQ(out[9], static_cast<float>(cap + 9));

    // Nothing new is delivered while a growth is being committed.
    RingState::committing(*ring).store(1);
    EXPECT_EQ(ring->read(0, 0, out.data(), 10, 0), 0);
    RingState::committing(*ring).store(0);
    EXPECT_EQ(ring->read(12, 0, out.data(), 10, 0), 0);  // no such view
    EXPECT_EQ(ring->busy().load(), 0);
}

TEST(DisplayRingTest, SetRateEmptiesOnlyOnChange)
{
    auto ring = makeRing(19200, 1);
    ring->setRate(48000.0f);
    writeCounting(*ring, 1.0f, 100, 0);
    ring->newCount(3, 0).store(17);
    RingState::lastPos(*ring)[3][0].store(17);

    ring->setRate(48000.0f);
    ring->setRate(NAN);
    EXPECT_EQ(storageOf(*ring)[50], 51.0f);
    EXPECT_EQ(ring->newCount(3, 0).load(), 17);
    EXPECT_EQ(RingState::baseRate(*ring), 48000.0f);

    ring->setRate(44100.0f);
    EXPECT_EQ(ring->rate().load(), 44100.0f);
    EXPECT_EQ(storageOf(*ring)[50], 0.0f);
    EXPECT_EQ(ring->newCount(3, 0).load(), -1);
    EXPECT_EQ(RingState::lastPos(*ring)[3][0].load(), -1);
}

TEST(DisplayRingTest, ClearWhileCommittingKeepsSamplesButResetsReaders)
{
    auto ring = makeRing(19200, 1);
    writeCounting(*ring, 1.0f, 100, 0);
    ring->newCount(0, 1).store(5);
    RingState::lastPos(*ring)[11][0].store(5);
    RingState::committing(*ring).store(1);
    ring->clear();
    EXPECT_EQ(storageOf(*ring)[10], 11.0f);
    EXPECT_EQ(ring->newCount(0, 1).load(), -1);
    EXPECT_EQ(RingState::lastPos(*ring)[11][0].load(), -1);
    RingState::committing(*ring).store(0);
    ring->clear();
    EXPECT_EQ(storageOf(*ring)[10], 0.0f);
}

// A lane writes, the collect thread publishes, web workers ask for more
// history, fetch and read, some holding their storage for a while. Under
// AddressSanitizer or valgrind any access to freed storage is reported.
TEST(DisplayRingTest, ConcurrentGrowthNeverFreesStorageInUse)
{
    auto ring = makeRing(19200, 1);
    ring->setRate(48000.0f);
    std::atomic<bool> stop{false};
    std::atomic<int32_t> published{0};
    std::atomic<int64_t> readsDone{0};
    int32_t growths = 0;
    constexpr int32_t kTargetCapacity = 600000;

    std::thread writer([&] {
        std::vector<float> block(256);
        float v = 0;
        while (!stop.load()) {
            for (float& x : block) x = v++;
            ring->write(block.data(), 256, published.load() & 7);
            for (int i = 0; i < 16; ++i) ring->write(v++);
        }
    });
    std::thread collector([&] {
        while (!stop.load()) {
            const bool pending = RingState::growPending(*ring).load();
            ring->publish(published.load() & 7);
            if (!pending && RingState::growPending(*ring).load()) ++growths;
            published.fetch_add(1);
            std::this_thread::yield();
        }
    });
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&, r] {
            std::vector<float> out(4096);
            int32_t ask = 10000 * (r + 1);
            while (!stop.load()) {
                // A viewer that widens its view once the ring holds what it asked for.
                if (ring->requestCapacity(ask, 0.1f) && ask < kTargetCapacity - 65536) ask += 20000;
                ring->fetch(2 * r, 0.01f);
                DisplayRingReadLease lease;
                if (ring->beginRead(2 * r, r & 1, &lease)) {
                    ring->copyOut(lease, out.data(), 4096, 0);
                    std::this_thread::yield();
                    ring->copyOut(lease, out.data(), 4096, 100);
                    ring->endRead(&lease);
                }
                readsDone.fetch_add(1);
            }
        });
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline &&
           (ring->capacity().load() < kTargetCapacity || readsDone.load() < 200))
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    stop.store(true);
    writer.join();
    collector.join();
    for (std::thread& t : readers) t.join();

    ring->fetch(0, 0.0f);
    EXPECT_GE(growths, 10);
    EXPECT_GE(ring->capacity().load(), kTargetCapacity);
    EXPECT_FALSE(RingState::growPending(*ring).load());
    EXPECT_EQ(RingState::retiredBuffer(*ring).load(), nullptr);
    EXPECT_EQ(ring->busy().load(), 0);
    for (int s = 0; s < kDisplayReaderSlots; ++s)
        EXPECT_EQ(RingState::buffer(*ring).load()->useCount[s].load(), 0);
    printf("growths %d, reads %lld, blocks published %d\n", growths, static_cast<long long>(readsDone.load()),
           published.load());
}

}  // namespace

}  // namespace velorin
