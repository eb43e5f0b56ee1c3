// The MPX output stage's codec feed into the encoder loop: overlapping
// windowed frames in, the stream at a UDP listener on the loopback out,
// decoded by the tests' reference decoder. The third channel (the single
// sideband's quadrature signal) is coded while the stage supplies it and
// left out of every packet while it does not.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "codec/CodecDestinationSettings.h"
#include "codec/CorvexContext.h"
#include "codec/CorvexOutput.h"
#include "codec/ExternalAudioSource.h"
#include "codec/MpxCodecFeed.h"
#include "codec/TrpSender.h"
#include "tests/codec/CodecTestSupport.h"
#include "tests/codec/ReferencePacketDecoder.h"
#include "tests/codec/ReferencePlanes.h"

namespace velorin {
namespace {

constexpr double kRate = 192000.0;
constexpr int32_t kHop = 2040;         // one encoder block per frame
constexpr int32_t kLength = 2 * kHop;  // frames overlap by half
constexpr int kBlocks = 96;

double leftAt(double t)
{
    return 0.30 * std::sin(2 * M_PI * 1000.0 * t);
}
double rightAt(double t)
{
    return 0.20 * std::sin(2 * M_PI * 700.0 * t);
}
double quadratureAt(double t)
{
    return 0.15 * std::sin(2 * M_PI * 2300.0 * t + 0.4);
}

struct FeedRig {
    FeedRig()
        : system(std::make_unique<CorvexSystem>(std::string(getenv("HOME")) + "/codec-log", 0))
        , settings(std::make_unique<CodecDestinationSettings>())
        , output(std::make_unique<CorvexOutput>(*system, *settings))
        , source(std::make_unique<ExternalDemodulatedAudioSource>(system->controller()->sender,
                                                                  system->context()))
        , feed(std::make_unique<MpxCodecFeed>(*output, *settings, *source, system->context()))
    {
        output->attachSource(source.get());
        settings->enabled = 1;
        settings->rateLimitMargin = 512;
        std::strcpy(settings->address[0], "127.0.0.1");
        settings->port[0] = listener.port;
    }
    ~FeedRig()
    {
        feed.reset();
        output->attachSource(nullptr);
        source.reset();
        output.reset();
        system.reset();
    }
    codec_test::UdpReceiver listener;
    std::unique_ptr<CorvexSystem> system;
    std::unique_ptr<CodecDestinationSettings> settings;
    std::unique_ptr<CorvexOutput> output;
    std::unique_ptr<ExternalDemodulatedAudioSource> source;
    std::unique_ptr<MpxCodecFeed> feed;
};

struct Decoded {
    std::vector<std::vector<uint8_t>> packets;
    std::vector<float> channel[2];
    std::vector<float> third;
};

// Feeds kBlocks frames at the pace of real time (the third channel only
// with quadrature set) and decodes the data packets that arrive.
Decoded run(bool quadrature)
{
    FeedRig rig;
    // A periodic Hann window: frames overlapping by half add up to one.
    std::vector<float> window(kLength), left(kLength), right(kLength), third(kLength);
    for (int32_t i = 0; i < kLength; ++i)
        window[i] = static_cast<float>(0.5 - 0.5 * std::cos(2 * M_PI * i / kLength));
    const auto start = std::chrono::steady_clock::now();
    for (int b = 0; b < kBlocks; ++b) {
        // Frame b covers samples (b - 1) hop to (b + 1) hop.
        const int64_t first = static_cast<int64_t>(b - 1) * kHop;
        for (int32_t i = 0; i < kLength; ++i) {
            const double t = static_cast<double>(first + i) / kRate;
            left[i] = static_cast<float>(leftAt(t));
            right[i] = static_cast<float>(rightAt(t));
            third[i] = static_cast<float>(quadratureAt(t));
        }
        MpxFeedBlock block;
        block.channels[0] = left.data();
        block.channels[1] = right.data();
        block.channels[2] = quadrature ? third.data() : nullptr;
        block.length = kLength;
        block.overlap = kLength - kHop;
        block.weights = window.data();
        block.scale = 1.0f;
        block.rate = static_cast<float>(kRate);
        block.pilotPhaseAtEnd = static_cast<float>(std::fmod(19000.0 * (first + kLength) / kRate, 4.0));
        block.pilotLevel = 0.09f;
        rig.feed->feedBlock(block);
        std::this_thread::sleep_until(start + std::chrono::microseconds(10625 * (b + 1)));
    }
    Decoded d;
    while (true) {
        std::vector<uint8_t> p = rig.listener.receive(1000);
        if (p.empty()) break;
        if (p.size() >= 2 && !(p[1] & 0x80)) d.packets.push_back(std::move(p));
    }

    reference::ReferenceStream stream;
    stream.rdsSections = true;
    reference::ReferencePlanes<float> planes;
    reference::RateControlFollower rateControl;
    for (size_t i = 0; i < d.packets.size(); ++i) {
        const std::vector<uint8_t>& p = d.packets[i];
        EXPECT_TRUE(stream.decode(p.data(), p.size())) << i;
        EXPECT_EQ(p[0], 3);
        if (stream.resetHere) planes.restart(stream.reset, stream.rate, false, false, 1);
        std::vector<float> decoded[2];
        float energy = 0.0f;
        planes.decode(stream.channels.data(), stream.third.empty() ? nullptr : stream.third.data(), 408,
                      decoded, &energy, &d.third);
        rateControl.afterBlock(planes, p.size(), stream.resetHere, stream.resetLength, stream.rate, energy);
        for (int c = 0; c < 2; ++c)
            d.channel[c].insert(d.channel[c].end(), decoded[c].begin(), decoded[c].end());
    }
    return d;
}

// Decoded against the signal. The stream starts with the first frame's
// first hop (sample -hop); the packets received are the last ones of the
// kBlocks blocks, so codec sample j is sample 5 j + the lead.
double snrDb(const std::vector<float>& decoded, double (*signal)(double))
{
    const int64_t blocks = static_cast<int64_t>(decoded.size() / 408);
    const int64_t lead = (kBlocks - blocks - 1) * static_cast<int64_t>(kHop);
    double s = 0.0, n = 0.0;
    for (size_t j = 3 * 408; j < decoded.size(); ++j) {
        const double x = signal(static_cast<double>(5 * static_cast<int64_t>(j) + lead) / kRate);
        s += x * x;
        n += (decoded[j] - x) * (decoded[j] - x);
    }
    return 10.0 * std::log10(s / n);
}

TEST(MpxCodecFeed, ThirdChannelIsCodedWhileTheStageSuppliesItAndLeftOutOtherwise)
{
    for (bool quadrature : {true, false}) {
        SCOPED_TRACE(quadrature ? "single sideband on" : "single sideband off");
        const Decoded d = run(quadrature);
        ASSERT_GE(d.packets.size(), static_cast<size_t>(kBlocks - 2));
        // The programme channels follow the input either way.
        EXPECT_GT(snrDb(d.channel[0], leftAt), 30.0);
        EXPECT_GT(snrDb(d.channel[1], rightAt), 30.0);
        size_t absent = 0;
        for (const auto& p : d.packets) absent += (p[1] & 0x10) ? 1 : 0;
        if (quadrature) {
            // Every packet carries the third channel, whose decoded values
            // follow the quadrature signal.
            EXPECT_EQ(absent, 0u);
            const double snr = snrDb(d.third, quadratureAt);
            RecordProperty("third_channel_snr_db", std::to_string(snr));
            EXPECT_GT(snr, 20.0);
        } else {
            // Exactly zero: the third channel is absent from every packet
            // and decodes to silence.
            EXPECT_EQ(absent, d.packets.size());
            for (float v : d.third) ASSERT_EQ(v, 0.0f);
        }
    }
}

// Every block the feed takes publishes the stage's pilot level (fraction of
// full deviation; 0 while stereo is off) as the context's pilot level
// status, below the pilot-present threshold too.
TEST(MpxCodecFeed, EveryBlockPublishesThePilotLevelStatus)
{
    FeedRig rig;
    std::vector<float> window(kLength, 0.5f), left(kLength, 0.0f), right(kLength, 0.0f);
    EXPECT_EQ(rig.system->context().pilotLevelStatus.load(), 0.0f);
    for (float level : {0.09f, 0.005f, 0.0f, 0.1f}) {
        SCOPED_TRACE(level);
        MpxFeedBlock block;
        block.channels[0] = left.data();
        block.channels[1] = right.data();
        block.length = kLength;
        block.overlap = kLength - kHop;
        block.weights = window.data();
        block.scale = 1.0f;
        block.rate = static_cast<float>(kRate);
        block.pilotLevel = level;
        rig.feed->feedBlock(block);
        EXPECT_EQ(rig.system->context().pilotLevelStatus.load(), level);
    }
}

}  // namespace
}  // namespace velorin
