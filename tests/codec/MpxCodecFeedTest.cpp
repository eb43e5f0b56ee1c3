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
#include <limits>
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
#include "support/MusicFiles.h"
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
    // Without the encoder thread the ring keeps every frame written.
    explicit FeedRig(bool encoderThread = true)
        : system(std::make_unique<CorvexSystem>(std::string(getenv("HOME")) + "/codec-log", 0))
        , settings(std::make_unique<CodecDestinationSettings>())
        , output(std::make_unique<CorvexOutput>(*system, *settings))
        , source(std::make_unique<ExternalDemodulatedAudioSource>(system->controller()->sender,
                                                                  system->context(), encoderThread))
        , feed(std::make_unique<MpxCodecFeed>(*output, *source, system->context()))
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

// The codec takes the rate of the ring the feed fills (38.4 kHz behind a
// 176.4 kHz stage, 192 kHz directly); the settings block's rate holds only
// until the first block and is not written over.
TEST(MpxCodecFeed, TheCodecTakesTheRingRateAndTheSettingsKeepTheirs)
{
    FeedRig rig(false);
    rig.settings->mpxSampleRate = 38400;
    rig.output->applySettings();
    EXPECT_EQ(rig.system->context().config.mpxSampleRate.load(), 38400);
    std::vector<float> window(kLength, 0.5f), left(kLength, 0.0f), right(kLength, 0.0f);
    for (float rate : {192000.0f, 176400.0f, 192000.0f}) {
        SCOPED_TRACE(rate);
        MpxFeedBlock block;
        block.channels[0] = left.data();
        block.channels[1] = right.data();
        block.length = kLength;
        block.overlap = kLength - kHop;
        block.weights = window.data();
        block.scale = 1.0f;
        block.rate = rate;
        rig.feed->feedBlock(block);
        EXPECT_EQ(rig.system->context().config.mpxSampleRate.load(), rate == 176400.0f ? 38400 : 192000);
        EXPECT_EQ(rig.settings->mpxSampleRate, 38400);
        // A caller that is not the feed (a stream key being set) keeps it.
        rig.output->applySettings();
        EXPECT_EQ(rig.system->context().config.mpxSampleRate.load(), rate == 176400.0f ? 38400 : 192000);
    }
}

// The frames the ring takes, bit for bit, at both stage rates: music
// frames with NaN, infinities, signed zeros and subnormals in them, the
// third channel present, then absent (its row keeps only the overlap),
// then present again, and a new frame geometry part way (a new start).
// Every float of every frame written is hashed; the values are those of
// the feed that adds into each row and moves its overlap down.
TEST(MpxCodecFeed, RingFramesKeepTheirBits)
{
    const std::vector<float> music = readStereoWave(std::string(VELORIN_TEST_DATA) + "/music-b.wav");
    ASSERT_GT(music.size(), 200000u);
    const uint32_t expected[2] = {599957691u, 3312275651u};
    const float rates[2] = {192000.0f, 176400.0f};
    for (int variant = 0; variant < 2; ++variant) {
        SCOPED_TRACE(variant);
        FeedRig rig(false);
        std::vector<float> window(8192), left(8192), right(8192), third(8192), rds(8192);
        size_t at = 0;
        for (int b = 0; b < 40; ++b) {
            const int32_t length = b < 25 ? 4080 : 2048;
            const int32_t overlap = b < 25 ? 2040 : 1536;
            for (int32_t i = 0; i < length; ++i) {
                window[i] = static_cast<float>(0.5 - 0.5 * std::cos(2 * M_PI * i / length));
                const size_t j = (at + static_cast<size_t>(i)) % (music.size() / 2);
                left[i] = music[2 * j];
                right[i] = music[2 * j + 1];
                third[i] = left[i] - right[i];
                rds[i] = 0.25f * right[i];
            }
            const float awkward[] = {std::numeric_limits<float>::quiet_NaN(),
                                     std::numeric_limits<float>::infinity(),
                                     -std::numeric_limits<float>::infinity(),
                                     -0.0f,
                                     0.0f,
                                     std::numeric_limits<float>::denorm_min(),
                                     -std::numeric_limits<float>::denorm_min()};
            if (b % 3 == 1)
                for (int k = 0; k < 7; ++k) {
                    left[(b * 131 + k * 577) % length] = awkward[k];
                    right[(b * 71 + k * 389) % length] = awkward[(k + 3) % 7];
                    third[(b * 37 + k * 211) % length] = awkward[(k + 5) % 7];
                }
            if (b == 20) std::fill(left.begin(), left.begin() + length, -0.0f);
            MpxFeedBlock block;
            block.channels[0] = left.data();
            block.channels[1] = right.data();
            block.channels[2] = b >= 8 && b < 16 ? nullptr : third.data();
            block.length = length;
            block.overlap = overlap;
            block.weights = window.data();
            block.scale = 0.8f;
            block.rate = rates[variant];
            block.rds[0] = rds.data();
            block.pilotPhaseAtEnd = static_cast<float>(b % 4);
            block.pilotLevel = 0.09f;
            rig.feed->feedBlock(block);
            at += static_cast<size_t>(length - overlap);
        }
        const uint64_t frames = rig.source->framesWritten();
        EXPECT_EQ(frames, rig.feed->framesDelivered);
        EXPECT_GT(frames, variant == 0 ? 58000u : 12000u);
        uint32_t hash = 2166136261u;
        for (uint64_t f = 0; f < frames; ++f) {
            const float* frame = rig.source->ringFrame(f);
            for (int k = 0; k < AudioSource::kFrameFloats; ++k) {
                uint32_t b;
                std::memcpy(&b, frame + k, sizeof b);
                hash = (hash ^ b) * 16777619u;
            }
        }
        EXPECT_EQ(hash, expected[variant]);
    }
}

}  // namespace
}  // namespace velorin
