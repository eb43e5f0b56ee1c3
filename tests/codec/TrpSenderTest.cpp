// The sender's frame counter comes from the sender's own generator: one
// seed gives one sequence, and the C library's rand() is left alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "codec/CorvexContext.h"
#include "codec/TrpSender.h"

namespace velorin {
namespace {

std::vector<uint64_t> counters(TRPSender& sender, int n)
{
    std::vector<uint64_t> values{sender.frameCounter.load()};
    for (int i = 1; i < n; ++i) {
        sender.randomizeFrameCounter();
        values.push_back(sender.frameCounter.load());
    }
    return values;
}

TEST(TrpSender, FrameCounterComesFromTheSendersOwnGenerator)
{
    // The process-wide generator, seeded here: its next values are known.
    std::srand(1234);
    const int first = std::rand(), second = std::rand();
    std::srand(1234);

    CorvexContext context;
    auto a = std::make_unique<TRPSender>(context, 77u);
    auto b = std::make_unique<TRPSender>(context, 77u);
    const std::vector<uint64_t> fromA = counters(*a, 8), fromB = counters(*b, 8);
    EXPECT_EQ(fromA, fromB);
    // Counters within the period, and not one value over and over.
    EXPECT_GT(std::set<uint64_t>(fromA.begin(), fromA.end()).size(), 4u);
    for (uint64_t v : fromA) EXPECT_LE(v, TRPSender::kFrameCounterPeriod);
    auto other = std::make_unique<TRPSender>(context, 78u);
    EXPECT_NE(counters(*other, 8), fromA);

    // Senders seeded from the system's source start apart, and randomising
    // from several threads at once is safe.
    auto c = std::make_unique<TRPSender>(context);
    auto d = std::make_unique<TRPSender>(context);
    EXPECT_NE(counters(*c, 4), counters(*d, 4));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&c] {
            for (int i = 0; i < 1000; ++i) c->randomizeFrameCounter();
        });
    for (std::thread& t : threads) t.join();

    // Neither the construction nor the draws touched rand()'s sequence.
    EXPECT_EQ(std::rand(), first);
    EXPECT_EQ(std::rand(), second);
}

}  // namespace
}  // namespace velorin
