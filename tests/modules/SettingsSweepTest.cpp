// Every field of the modules' settings blocks at values a settings file or a
// request can hold (0, -1, 1e30, not a number, both infinities, the integer
// extremes), one field at a time, on a real signal: no crash, no sample that
// is not a number or infinite, and back at the defaults the module is normal
// again within 2 seconds (its level within 1 dB of a fresh module's).
//
// The suite runs a short form (one block per value and one at the defaults
// after it, checked for being finite). scripts/settings-sweep.sh runs the full form (50
// blocks, the 2-second recovery) in a build with the address and undefined
// behaviour sanitizers; VELORIN_SWEEP_BLOCKS sets the block count.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "ModuleTestSupport.h"
#include "dsp/PhaseRotator.h"
#include "modules/fftdynamics/NoiseGate.h"
#include "modules/fftdynamics/OldMultiband.h"
#include "modules/phase/LowLatencyPhaseRotator.h"
#include "modules/restoration/Bandpass.h"
#include "modules/spectral/FftStereoProcessor.h"
#include "modules/stereo/ReverbProtection.h"

namespace velorin {

namespace {

constexpr const auto& kBadValues = kHostileSettingValues;

int32_t sweepBlocks()
{
    const char* v = std::getenv("VELORIN_SWEEP_BLOCKS");
    return v ? std::max(1, std::atoi(v)) : 1;
}

bool fullSweep()
{
    return sweepBlocks() >= 50;
}

// A module under test: one block through it, on its live settings.
struct SweepModule {
    std::function<void(float* block)> process;
};

// Music-like programme at about -20 dBFS: tones over noise, the right
// channel its own.
class Programme {
public:
    explicit Programme(int32_t length) : length_(length) {}
    // The next block, as the lanes hand it on: windowed by U.
    void next(float* block, const float* window)
    {
        for (int c = 0; c < 2; ++c) {
            for (int32_t i = 0; i < length_; ++i) {
                const double t = static_cast<double>(position_ + i) / 44100.0;
                seed_ = seed_ * 1664525u + 1013904223u;
                const double v = 1500.0 * std::sin(2.0 * M_PI * (c ? 330.0 : 220.0) * t) +
                                 900.0 * std::sin(2.0 * M_PI * 2500.0 * t + c) +
                                 400.0 * (static_cast<double>(seed_ >> 8) / 8388608.0 - 1.0);
                block[c * kTestStride + i] = static_cast<float>(v) * window[i];
            }
        }
        position_ += length_ / 2;
    }

private:
    int32_t length_;
    int64_t position_ = 0;
    unsigned seed_ = 1;
};

double blockLevel(const float* block, int32_t length)
{
    double sum = 0.0;
    for (int c = 0; c < 2; ++c)
        for (int32_t i = length / 4; i < 3 * length / 4; ++i)
            sum += static_cast<double>(block[c * kTestStride + i]) * block[c * kTestStride + i];
    return sum;
}

// The sweep of one block's rows. makeModule builds a module on the given
// settings block; each bad value is written into one field of a block that
// otherwise holds `base`.
template <class Block, size_t N>
void sweep(const char* name, const Block& base, const FieldRow<Block> (&rows)[N],
           const std::function<SweepModule(TestLane&, Block&)>& makeModule)
{
    TestLane lane(4096, 2048);
    const int32_t n = lane.length();
    const float* window = lane.tables->synthesisWindow;
    const int32_t bad = sweepBlocks();
    const bool full = fullSweep();
    const int32_t recovery = full ? static_cast<int32_t>(2.0 * 44100.0 / lane.hop()) : 1;
    std::vector<float> block(2 * kTestStride + 64), fresh(2 * kTestStride + 64);
    // The level of a module that only ever saw the defaults, at the last block.
    double want = 0.0;
    if (full) {
        auto freshSettings = std::make_unique<Block>(base);
        SweepModule reference = makeModule(lane, *freshSettings);
        Programme programme(n);
        for (int32_t b = 0; b < bad + recovery; ++b) {
            programme.next(fresh.data(), window);
            lane.pool->reset();
            reference.process(fresh.data());
        }
        want = blockLevel(fresh.data(), n);
    }
    for (size_t r = 0; r < N; ++r) {
        for (double value : kBadValues) {
            SCOPED_TRACE(std::string(name) + " row " + std::to_string(r) + " value " + std::to_string(value));
            auto settings = std::make_unique<Block>(base);
            SweepModule module = makeModule(lane, *settings);
            Programme programme(n);
            rows[r].assign(*settings, value);
            for (int32_t b = 0; b < bad + recovery; ++b) {
                if (b == bad) *settings = base;
                programme.next(block.data(), window);
                lane.pool->reset();
                module.process(block.data());
                for (int c = 0; c < 2; ++c)
                    for (int32_t i = 0; i < n; ++i)
                        ASSERT_TRUE(std::isfinite(block[c * kTestStride + i]))
                            << "block " << b << " sample " << i;
            }
            if (full) {
                const double got = blockLevel(block.data(), n);
                EXPECT_NEAR(10.0 * std::log10((got + 1e-9) / (want + 1e-9)), 0.0, 1.0);
            }
        }
    }
}

}  // namespace

TEST(SettingsSweep, Bandpass)
{
    sweep<BandpassSettings>("bandpass", BandpassSettings{}, kBandpassFields,
                            [](TestLane& lane, BandpassSettings& s) {
                                auto m = std::shared_ptr<Bandpass>(new Bandpass(&s));
                                return SweepModule{[&lane, &s, m](float* block) {
                                    m->setCutoff(s.filter[0].highPassHz);
                                    uint8_t toggle = 0;
                                    m->process(blockOf(block, 2, lane.layout, nullptr, &toggle));
                                }};
                            });
}

TEST(SettingsSweep, NoiseGate)
{
    NoiseGateSettings base;
    base.enabled = 1;
    for (int b = 1; b <= 7; ++b) base.bandThreshold[b] = 40.96f;
    sweep<NoiseGateSettings>("noise gate", base, kNoiseGateFields, [](TestLane& lane, NoiseGateSettings& s) {
        auto m = std::shared_ptr<NoiseGate>(NoiseGate::create(&s));
        return SweepModule{
            [&lane, m](float* block) { m->process(blockOf(block, 2, lane.layout, &lane.work)); }};
    });
}

TEST(SettingsSweep, OldMultibandAndStereoBoost)
{
    OldMultibandSettings base;
    base.enabled = 1;
    base.voiceProtection = 2.0f;
    base.lockBands12 = 0.5f;
    base.totalSoftLimit = 0.5f;
    sweep<OldMultibandSettings>("old multiband", base, kOldMultibandFields,
                                [](TestLane& lane, OldMultibandSettings& s) {
                                    auto m = std::shared_ptr<OldMultiband>(OldMultiband::create(&s));
                                    m->setStereoBoost(true);
                                    return SweepModule{[&lane, m](float* block) {
                                        m->process(blockOf(block, 2, lane.layout, &lane.work));
                                    }};
                                });
    // The stereo boost core takes its limits, speeds and controls from the
    // same block.
    sweep<OldMultibandSettings>("stereo boost", OldMultibandSettings{}, kOldMultibandFields,
                                [](TestLane& lane, OldMultibandSettings& s) {
                                    auto protection = std::make_shared<ReverbProtectionSettings>();
                                    protection->enabled = 1;
                                    auto m = std::shared_ptr<ReverbProtection>(
                                        new ReverbProtection(protection.get()));
                                    m->prepare(chainBlockSpec());
                                    return SweepModule{[&lane, &s, m, protection](float* block) {
                                        m->refreshFrom(s);
                                        m->process(blockOf(block, 2, lane.layout, &lane.work));
                                    }};
                                });
}

TEST(SettingsSweep, StereoProcessor)
{
    StereoProcessorSettings base;
    base.mode = 3;
    base.applyMode();
    base.enabled = 1;
    base.azimuthEnabled = 1;
    base.phaseFixEnabled = 1;
    base.centerBass = 1;
    sweep<StereoProcessorSettings>(
        "stereo processor", base, kStereoProcessorFields, [](TestLane& lane, StereoProcessorSettings& s) {
            auto m = std::shared_ptr<FftStereoProcessor>(new FftStereoProcessor(&s));
            m->prepare(chainBlockSpec());
            return SweepModule{[&lane, m](float* block) {
                uint8_t toggle = 0;
                m->setWideEnvelope(true);
                m->process(blockOf(block, 2, lane.layout, &lane.work, &toggle));
            }};
        });
}

TEST(SettingsSweep, PhaseRotators)
{
    sweep<PhaseRotatorSettings>("phase rotator", PhaseRotatorSettings{}, kPhaseRotatorFields,
                                [](TestLane& lane, PhaseRotatorSettings& s) {
                                    auto m = std::shared_ptr<PhaseRotator>(new PhaseRotator(&s));
                                    return SweepModule{[&lane, m](float* block) {
                                        m->setSampleRate(lane.layout.sampleRate);
                                        m->setOrder(lane.layout.fftOrder);
                                        m->updatePhaseTable();
                                        uint8_t toggle = 0;
                                        m->process(blockOf(block, 2, lane.layout, &lane.work, &toggle));
                                    }};
                                });
    sweep<LowLatencyPhaseRotatorSettings>(
        "low-latency rotator", LowLatencyPhaseRotatorSettings{}, kLowLatencyPhaseRotatorFields,
        [](TestLane& lane, LowLatencyPhaseRotatorSettings& s) {
            auto rotation = std::make_shared<PhaseRotatorSettings>();
            auto rotator = std::shared_ptr<PhaseRotator>(new PhaseRotator(rotation.get()));
            auto m = std::shared_ptr<LowLatencyPhaseRotator>(new LowLatencyPhaseRotator(&s));
            return SweepModule{[&lane, m, rotator, rotation](float* block) {
                uint8_t toggle = 0;
                m->follow(rotator.get());
                m->process(blockOf(block, 2, lane.layout, &lane.work, &toggle));
            }};
        });
}

}  // namespace velorin
