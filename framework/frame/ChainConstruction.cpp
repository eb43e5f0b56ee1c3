#include "framework/frame/ChainConstruction.h"

#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "chain/AlignedConstruct.h"
#include "chain/ChainInstance.h"
#include "chain/LongSampleRingModule.h"
#include "chain/ProcessingChain.h"
#include "chain/SampleRingModule.h"
#include "dsp/EmphasisFilter.h"
#include "dsp/EmphasisSettings.h"
#include "dsp/EndEmphasisFilter.h"
#include "dsp/FftProcessor.h"

namespace velorin {

namespace {

// ---- Slot access, one instantiation per slot ----

template <auto Member>
struct SlotAccess {
    using Field = std::remove_reference_t<decltype(std::declval<ProcessingChain&>().*Member)>;

    static void* get(ProcessingChain& chain, int32_t index)
    {
        if constexpr (std::is_array_v<Field>)
            return static_cast<void*>((chain.*Member)[index]);
        else
            return static_cast<void*>(chain.*Member);
    }

    static void set(ProcessingChain& chain, int32_t index, void* object)
    {
        if constexpr (std::is_array_v<Field>)
            (chain.*Member)[index] = static_cast<std::remove_extent_t<Field>>(object);
        else
            chain.*Member = static_cast<Field>(object);
    }
};

template <auto Member>
constexpr ChainSlotRef slotOf = {&SlotAccess<Member>::get, &SlotAccess<Member>::set};

// ---- Factories of the classes in the program ----

template <class T>
void destroyObject(void* object)
{
    destroyAligned(static_cast<T*>(object));
}

void freeBuffer(void* buffer)
{
    free(buffer);
}

EmphasisSettings* emphasisSettingsOf(ProcessingChain& chain, const ChainConstructionRow& row)
{
    if (row.source)
        return static_cast<EmphasisSettings*>(row.source->get(chain, 0));
    return settingsBlockAs<EmphasisSettings>(chain.settings, row.block);
}

// perIndex: pre-emphasis (1) or de-emphasis (0) per object; args[0] set:
// custom time constant on, NRSC emphasis off.
template <class Filter>
void* makeEmphasisFilter(ProcessingChain& chain, const ChainConstructionRow& row, int32_t index)
{
    Filter* filter = constructAligned<Filter>("CLASS", row.perIndex[index] != 0, emphasisSettingsOf(chain, row));
    if (filter && row.args[0]) {
        filter->customTimeConstant = true;
        filter->nrscEmphasis = false;
    }
    return filter;
}

// args: order, limited count, channel buffer type; no band-limit record.
void* makeFftProcessor(ProcessingChain&, const ChainConstructionRow& row, int32_t)
{
    return constructAligned<FftProcessor>("CLASS", row.args[0], row.args[1], row.args[2], nullptr, false);
}

void* makeEmphasisSettings(ProcessingChain&, const ChainConstructionRow&, int32_t)
{
    EmphasisSettings* record = constructAligned<EmphasisSettings>("CLASS");
    if (record)
        record->reset();
    return record;
}

// args[0]: size in bytes.
void* makeZeroedBuffer(ProcessingChain&, const ChainConstructionRow& row, int32_t)
{
    void* buffer = allocAlignedBy(row.args[0], 64, "CLASS");
    if (buffer)
        memset(buffer, 0, static_cast<size_t>(row.args[0]));
    return buffer;
}

// Lane 0's record; the chain's lane-module pointers start at its modules.
void* makeLane0(ProcessingChain& chain, const ChainConstructionRow&, int32_t)
{
    ChainInstance* record = ChainInstance::create(&chain, 0);
    if (record) {
        chain.currentHardLimiter = record->hardLimiters[0];
        chain.currentClipper = record->clipper40;
        chain.publishedHoleFiller = record->holeFiller;
    }
    return record;
}

// The ring modules: settings pointer stored, then reset.
template <class Ring, class Settings>
void* makeSampleRing(ProcessingChain& chain, const ChainConstructionRow& row, int32_t)
{
    Ring* ring = constructAligned<Ring>("CLASS", settingsBlockAs<Settings>(chain.settings, row.block));
    if (ring)
        ring->reset();
    return ring;
}

void* linkSettingsBlock(ProcessingChain& chain, const ChainConstructionRow& row, int32_t)
{
    return settingsBlock(chain.settings, row.block);
}

void* linkSlot(ProcessingChain& chain, const ChainConstructionRow& row, int32_t)
{
    return row.source->get(chain, 0);
}

using PC = ProcessingChain;
using B = SettingsBlock;
constexpr ChainRowKind kModule = ChainRowKind::Module;
constexpr ChainRowKind kLink = ChainRowKind::Link;
constexpr bool kYes = true;   // built in a low-latency chain
constexpr bool kNo = false;   // left null in a low-latency chain
constexpr int32_t kClipperState = ProcessingChain::kClipperStateBytes;

}  // namespace

// Construction order. Teardown ranks place the shared records among the
// modules: the front ring after the delossifier, the worker ring after the
// three chain spectral workers, each chain-owned emphasis record before its
// filters, the aliases before their groups, the lanes' emphasis record after
// the last emphasis filters, the clipper state after the clipper of job 42,
// the composite clipper before the three lane clippers, and last the lanes'
// stereo record and the four history rings.
//
// columns: class, kind, slot, first index, count, settings block, source,
// low latency, teardown rank, factory, destroyer, arguments, per object.
const ChainConstructionRow kChainConstructionRows[] = {
    // Shared records and lane 0.
    {"SpectrumHistoryRing", kModule, &slotOf<&PC::frontRing>, 0, 1, B::None, nullptr, kNo, 85, nullptr, nullptr, {}, {}},
    {"EmphasisSettings", kModule, &slotOf<&PC::sharedEmphasis>, 0, 1, B::None, nullptr, kYes, 575, makeEmphasisSettings, destroyObject<EmphasisSettings>, {}, {}},
    {"StereoProcessorSettings", kModule, &slotOf<&PC::laneStereoSettings>, 0, 1, B::None, nullptr, kYes, 640, nullptr, nullptr, {1}, {}},
    {"SpectrumHistoryRing", kModule, &slotOf<&PC::historyRings>, 0, 4, B::None, nullptr, kYes, 650, nullptr, nullptr, {}, {}},
    {"laneClipperState", kModule, &slotOf<&PC::laneClipperState>, 0, 4, B::None, nullptr, kYes, 615, makeZeroedBuffer, freeBuffer, {kClipperState}, {}},
    {"ChainInstance", ChainRowKind::Lane0, &slotOf<&PC::lanes>, 0, 1, B::None, nullptr, kYes, 0, makeLane0, nullptr, {}, {}},

    // The modules.
    {"EmphasisFilter", kModule, &slotOf<&PC::inputDeemphasis>, 0, 1, B::InputDeemphasis, nullptr, kYes, 10, makeEmphasisFilter<EmphasisFilter>, destroyObject<EmphasisFilter>, {}, {0}},
    {"AnalFmDeModule", kModule, &slotOf<&PC::analFmDe>, 0, 1, B::AnalFmDe, nullptr, kYes, 20, nullptr, nullptr, {}, {}},
    {"Dehummer", kModule, &slotOf<&PC::dehummer>, 0, 1, B::Dehummer, nullptr, kYes, 30, nullptr, nullptr, {0}, {}},
    {"Declipper", kModule, &slotOf<&PC::declipper>, 0, 1, B::Declipper, nullptr, kYes, 40, nullptr, nullptr, {10}, {}},
    {"DeclipperStage", kModule, &slotOf<&PC::declipperStage>, 0, 1, B::None, nullptr, kYes, 50, nullptr, nullptr, {}, {}},
    {"Dequantizer", kModule, &slotOf<&PC::dequantizer>, 0, 1, B::Dequantizer, nullptr, kYes, 60, nullptr, nullptr, {50}, {}},
    {"DequantizerStage", kModule, &slotOf<&PC::dequantizerStage>, 0, 1, B::None, nullptr, kYes, 70, nullptr, nullptr, {}, {}},
    {"Delossifier", kModule, &slotOf<&PC::delossifier>, 0, 1, B::Delossifier, nullptr, kNo, 80, nullptr, nullptr, {}, {}},
    {"Bandpass", kModule, &slotOf<&PC::bandpass>, 0, 4, B::Bandpass, nullptr, kYes, 90, nullptr, nullptr, {}, {}},
    {"LowLatencyPhaseRotator", kModule, &slotOf<&PC::lowLatencyPhaseRotator>, 0, 1, B::LowLatencyPhaseRotator, nullptr, kNo, 100, nullptr, nullptr, {}, {}},
    {"FmHissRemover", kModule, &slotOf<&PC::fmHissRemover>, 0, 1, B::FmHissRemover, nullptr, kYes, 110, nullptr, nullptr, {}, {}},
    {"NoiseGate", kModule, &slotOf<&PC::noiseGate1>, 0, 1, B::NoiseGate1, nullptr, kYes, 120, nullptr, nullptr, {}, {}},
    {"PhaseRotator", kModule, &slotOf<&PC::phaseRotator>, 0, 1, B::PhaseRotation, nullptr, kNo, 130, nullptr, nullptr, {}, {}},
    {"FftProcessor", kModule, &slotOf<&PC::fftProcessors>, 0, 5, B::None, nullptr, kYes, 140, makeFftProcessor, destroyObject<FftProcessor>, {0, 0, 0}, {}},
    {"BandLimits", kLink, &slotOf<&PC::bandLimits>, 0, 1, B::BandLimits, nullptr, kYes, 150, linkSettingsBlock, nullptr, {}, {}},
    {"FftStereoProcessor", kModule, &slotOf<&PC::stereoProcessors>, 0, 1, B::StereoRecord0, nullptr, kYes, 160, nullptr, nullptr, {}, {}},
    {"FftStereoProcessor", kModule, &slotOf<&PC::stereoProcessors>, 1, 1, B::StereoRecord1, nullptr, kYes, 161, nullptr, nullptr, {}, {}},
    {"ReverbProtection", kModule, &slotOf<&PC::reverbProtection>, 0, 1, B::ReverbProtection, nullptr, kYes, 170, nullptr, nullptr, {}, {}},
    {"StereoDelay", kModule, &slotOf<&PC::stereoDelay>, 0, 1, B::StereoDelay, nullptr, kYes, 180, nullptr, nullptr, {}, {}},
    {"SampleRingModule", kModule, &slotOf<&PC::sampleRing>, 0, 1, B::SampleRing, nullptr, kYes, 190, makeSampleRing<SampleRingModule, SampleRingSettings>, destroyObject<SampleRingModule>, {}, {}},
    // MultibandDynamics arguments: flag, id, option, option (and the chain's low-latency flag).
    {"MultibandDynamics", kModule, &slotOf<&PC::naturalDynamics>, 0, 1, B::NaturalDynamics, nullptr, kYes, 200, nullptr, nullptr, {1, 20, 0, 0}, {}},
    // AgcEngine arguments: block size (and the chain's low-latency flag).
    {"AgcEngine", kModule, &slotOf<&PC::lowLevelBoost>, 0, 2, B::LowLevelBoost, nullptr, kYes, 210, nullptr, nullptr, {128}, {}},
    {"MultibandDynamics", kModule, &slotOf<&PC::multiband110>, 0, 1, B::Multiband110, nullptr, kYes, 220, nullptr, nullptr, {0, 110, 0, 1}, {}},
    {"AgcEngine", kModule, &slotOf<&PC::preAgc>, 0, 1, B::PreAgc, nullptr, kYes, 230, nullptr, nullptr, {128}, {}},
    {"Agc", kModule, &slotOf<&PC::agc>, 0, 1, B::Agc, nullptr, kYes, 240, nullptr, nullptr, {}, {}},
    {"BassAgc", kModule, &slotOf<&PC::bassAgc>, 0, 1, B::BassAgc, nullptr, kYes, 250, nullptr, nullptr, {}, {}},
    // PhaseDelay: bound to the chain's work memory.
    {"PhaseDelay", kModule, &slotOf<&PC::phaseDelay>, 0, 1, B::PhaseDelay, nullptr, kYes, 260, nullptr, nullptr, {}, {}},
    {"BandEngine", kModule, &slotOf<&PC::bandEngine1>, 0, 1, B::BandEngine1, nullptr, kYes, 270, nullptr, nullptr, {}, {}},
    {"AgcEngine", kModule, &slotOf<&PC::postAgcCompressor>, 0, 1, B::PostAgcCompressor, nullptr, kYes, 280, nullptr, nullptr, {64}, {}},
    // FftEqualizer: kind per object (and the chain's low-latency flag).
    {"FftEqualizer", kModule, &slotOf<&PC::mainEq>, 0, 4, B::MainEqualizer, nullptr, kYes, 290, nullptr, nullptr, {}, {0, 1, 6, 7}},
    // The three bass groups k = 0, 1, 2: True Bass, Sub Bass Boost equaliser (kind 3 + k), engine.
    {"TrueBass", kModule, &slotOf<&PC::trueBass>, 0, 1, B::TrueBass, nullptr, kYes, 300, nullptr, nullptr, {}, {}},
    {"FftEqualizer", kModule, &slotOf<&PC::subBassEq>, 0, 1, B::SubBassBoostEq, nullptr, kYes, 301, nullptr, nullptr, {}, {3}},
    {"AgcEngine", kModule, &slotOf<&PC::subBassAgc>, 0, 1, B::SubBassBoostAgc, nullptr, kYes, 302, nullptr, nullptr, {64}, {}},
    {"TrueBass", kModule, &slotOf<&PC::trueBass>, 1, 1, B::TrueBass, nullptr, kYes, 303, nullptr, nullptr, {}, {}},
    {"FftEqualizer", kModule, &slotOf<&PC::subBassEq>, 1, 1, B::SubBassBoostEq, nullptr, kYes, 304, nullptr, nullptr, {}, {4}},
    {"AgcEngine", kModule, &slotOf<&PC::subBassAgc>, 1, 1, B::SubBassBoostAgc, nullptr, kYes, 305, nullptr, nullptr, {64}, {}},
    {"TrueBass", kModule, &slotOf<&PC::trueBass>, 2, 1, B::TrueBass, nullptr, kYes, 306, nullptr, nullptr, {}, {}},
    {"FftEqualizer", kModule, &slotOf<&PC::subBassEq>, 2, 1, B::SubBassBoostEq, nullptr, kYes, 307, nullptr, nullptr, {}, {5}},
    {"AgcEngine", kModule, &slotOf<&PC::subBassAgc>, 2, 1, B::SubBassBoostAgc, nullptr, kYes, 308, nullptr, nullptr, {64}, {}},
    {"TrueBass", kLink, &slotOf<&PC::currentTrueBass>, 0, 1, B::None, &slotOf<&PC::trueBass>, kYes, 295, linkSlot, nullptr, {}, {}},
    {"SpectrumHistoryRing", kModule, &slotOf<&PC::workerRing>, 0, 1, B::None, nullptr, kNo, 325, nullptr, nullptr, {}, {}},
    // SpectralWorker: id per object, sharing the worker ring.
    {"SpectralWorker", kModule, &slotOf<&PC::spectralWorkers>, 0, 3, B::SpectralWorkerA, &slotOf<&PC::workerRing>, kYes, 320, nullptr, nullptr, {}, {70, 71, 72}},
    {"SpectralWorker", kLink, &slotOf<&PC::firstSpectralWorker>, 0, 1, B::None, &slotOf<&PC::spectralWorkers>, kYes, 315, linkSlot, nullptr, {}, {}},
    {"NoiseGate", kModule, &slotOf<&PC::noiseGate2>, 0, 1, B::NoiseGate2, nullptr, kYes, 330, nullptr, nullptr, {}, {}},
    {"FftCrossover", kModule, &slotOf<&PC::highsCrossover>, 0, 1, B::HighsCrossover, nullptr, kYes, 340, nullptr, nullptr, {}, {}},
    {"StereoClipModule", kModule, &slotOf<&PC::stereoClip>, 0, 1, B::StereoClip1, nullptr, kYes, 350, nullptr, nullptr, {}, {}},
    {"StereoClipModule", kModule, &slotOf<&PC::stereoClip>, 1, 1, B::StereoClip2, nullptr, kYes, 351, nullptr, nullptr, {}, {}},
    {"OldMultiband", kModule, &slotOf<&PC::oldMultiband>, 0, 1, B::OldMultiband, nullptr, kYes, 360, nullptr, nullptr, {}, {}},
    {"MultibandDynamics", kModule, &slotOf<&PC::multiband1>, 0, 1, B::Multiband1, nullptr, kYes, 370, nullptr, nullptr, {0, 30, 0, 0}, {}},
    {"EmphasisSettings", kModule, &slotOf<&PC::mb1EmphasisSettings>, 0, 1, B::None, nullptr, kYes, 380, makeEmphasisSettings, destroyObject<EmphasisSettings>, {}, {}},
    {"EmphasisFilter", kModule, &slotOf<&PC::mb1EmphasisIn>, 0, 1, B::None, &slotOf<&PC::mb1EmphasisSettings>, kYes, 381, makeEmphasisFilter<EmphasisFilter>, destroyObject<EmphasisFilter>, {1}, {1}},
    {"EmphasisFilter", kModule, &slotOf<&PC::mb1EmphasisOut>, 0, 1, B::None, &slotOf<&PC::mb1EmphasisSettings>, kYes, 382, makeEmphasisFilter<EmphasisFilter>, destroyObject<EmphasisFilter>, {1}, {0}},
    {"MultibandDynamics", kModule, &slotOf<&PC::multiband2>, 0, 1, B::Multiband2, nullptr, kYes, 390, nullptr, nullptr, {0, 60, 0, 0}, {}},
    {"EmphasisSettings", kModule, &slotOf<&PC::mb2EmphasisSettings>, 0, 1, B::None, nullptr, kYes, 400, makeEmphasisSettings, destroyObject<EmphasisSettings>, {}, {}},
    {"EmphasisFilter", kModule, &slotOf<&PC::mb2EmphasisIn>, 0, 1, B::None, &slotOf<&PC::mb2EmphasisSettings>, kYes, 401, makeEmphasisFilter<EmphasisFilter>, destroyObject<EmphasisFilter>, {1}, {1}},
    {"EmphasisFilter", kModule, &slotOf<&PC::mb2EmphasisOut>, 0, 1, B::None, &slotOf<&PC::mb2EmphasisSettings>, kYes, 402, makeEmphasisFilter<EmphasisFilter>, destroyObject<EmphasisFilter>, {1}, {0}},
    {"MultibandDynamics", kModule, &slotOf<&PC::autoEq>, 0, 1, B::AutoEq, nullptr, kYes, 410, nullptr, nullptr, {0, 80, 1, 0}, {}},
    {"MultibandDynamics", kModule, &slotOf<&PC::bassEq>, 0, 1, B::BassEq, nullptr, kYes, 420, nullptr, nullptr, {0, 90, 1, 0}, {}},
    // Immersive Bass: Basstardizer (flavour 1), clipper (job -1, flags 0 and 1,
    // no stage parameters, index -1), Basstardizer, clipper, four Basstardizers.
    {"Basstardizer", kModule, &slotOf<&PC::immersiveBass>, 0, 1, B::ImmersiveBass, nullptr, kNo, 430, nullptr, nullptr, {1}, {}},
    {"AdvancedClipper", kModule, &slotOf<&PC::immersiveClippers>, 0, 1, B::LaneClipper, nullptr, kNo, 431, nullptr, nullptr, {-1, 0, 1, -1}, {}},
    {"Basstardizer", kModule, &slotOf<&PC::immersiveBass>, 1, 1, B::ImmersiveBass, nullptr, kNo, 432, nullptr, nullptr, {1}, {}},
    {"AdvancedClipper", kModule, &slotOf<&PC::immersiveClippers>, 1, 1, B::LaneClipper, nullptr, kNo, 433, nullptr, nullptr, {-1, 0, 1, -1}, {}},
    {"Basstardizer", kModule, &slotOf<&PC::immersiveBass>, 2, 4, B::ImmersiveBass, nullptr, kNo, 434, nullptr, nullptr, {1}, {}},
    {"BassBoost", kModule, &slotOf<&PC::bassBoost>, 0, 1, B::BassBoost, nullptr, kNo, 440, nullptr, nullptr, {}, {}},
    {"Basstardizer", kModule, &slotOf<&PC::legacyBassBoost>, 0, 2, B::LegacyBassBoost, nullptr, kNo, 450, nullptr, nullptr, {0}, {}},
    {"BassClipper", kModule, &slotOf<&PC::bassClipper>, 0, 1, B::BassClipper, nullptr, kNo, 460, nullptr, nullptr, {}, {}},
    {"StereoReverb", kModule, &slotOf<&PC::stereoReverb>, 0, 1, B::StereoReverb, nullptr, kYes, 470, nullptr, nullptr, {}, {}},
    {"FftProcessor", kModule, &slotOf<&PC::lowPassFftLate>, 0, 1, B::None, nullptr, kNo, 480, makeFftProcessor, destroyObject<FftProcessor>, {0, 0, 0}, {}},
    {"FftProcessor", kModule, &slotOf<&PC::lowPassFftDeferred>, 0, 1, B::None, nullptr, kNo, 481, makeFftProcessor, destroyObject<FftProcessor>, {0, 0, 0}, {}},
    {"LevelHistory", kModule, &slotOf<&PC::levelHistory>, 0, 1, B::LevelHistory, nullptr, kNo, 490, nullptr, nullptr, {}, {}},
    {"StftLimiterModule", kModule, &slotOf<&PC::stftLimiterModule>, 0, 1, B::StftLimiter, nullptr, kYes, 500, nullptr, nullptr, {}, {}},
    {"WidebandCompressor", kModule, &slotOf<&PC::widebandCompressor>, 0, 1, B::WidebandCompressor, nullptr, kYes, 510, nullptr, nullptr, {}, {}},
    {"BandEngine", kModule, &slotOf<&PC::widebandBandEngine>, 0, 1, B::WidebandBandEngine, nullptr, kYes, 520, nullptr, nullptr, {}, {}},
    {"AgcEngine", kModule, &slotOf<&PC::widebandAgc>, 0, 1, B::WidebandAgc, nullptr, kYes, 530, nullptr, nullptr, {64}, {}},
    {"BassExciter", kModule, &slotOf<&PC::bassExciter>, 0, 1, B::BassExciter, nullptr, kNo, 540, nullptr, nullptr, {}, {}},
    // Four filters on the first emphasis block, directions pre, de, pre, pre.
    {"EmphasisFilter", kModule, &slotOf<&PC::limiterPreemphasis>, 0, 1, B::EmphasisA, nullptr, kYes, 550, makeEmphasisFilter<EmphasisFilter>, destroyObject<EmphasisFilter>, {}, {1}},
    {"EmphasisFilter", kModule, &slotOf<&PC::limiterDeemphasis>, 0, 1, B::EmphasisA, nullptr, kYes, 551, makeEmphasisFilter<EmphasisFilter>, destroyObject<EmphasisFilter>, {}, {0}},
    {"EmphasisFilter", kModule, &slotOf<&PC::auxPreemphasis>, 0, 1, B::EmphasisA, nullptr, kYes, 552, makeEmphasisFilter<EmphasisFilter>, destroyObject<EmphasisFilter>, {}, {1}},
    {"EmphasisFilter", kModule, &slotOf<&PC::lhPreemphasis>, 0, 1, B::EmphasisA, nullptr, kYes, 553, makeEmphasisFilter<EmphasisFilter>, destroyObject<EmphasisFilter>, {}, {1}},
    {"EndEmphasisFilter", kModule, &slotOf<&PC::endEmphasis>, 0, 2, B::EmphasisB, nullptr, kYes, 560, makeEmphasisFilter<EndEmphasisFilter>, destroyObject<EndEmphasisFilter>, {}, {0, 0}},
    {"EmphasisFilter", kModule, &slotOf<&PC::esDeemphasis>, 0, 1, B::EmphasisB, nullptr, kYes, 570, makeEmphasisFilter<EmphasisFilter>, destroyObject<EmphasisFilter>, {}, {0}},
    {"EmphasisFilter", kModule, &slotOf<&PC::auxDeemphasis>, 0, 1, B::EmphasisB, nullptr, kYes, 571, makeEmphasisFilter<EmphasisFilter>, destroyObject<EmphasisFilter>, {}, {0}},
    {"EmphasisFilter", kModule, &slotOf<&PC::lhDeemphasis>, 0, 1, B::EmphasisB, nullptr, kYes, 572, makeEmphasisFilter<EmphasisFilter>, destroyObject<EmphasisFilter>, {}, {0}},
    {"LimiterStage", kModule, &slotOf<&PC::limiterStage>, 0, 1, B::LimiterStage, nullptr, kYes, 580, nullptr, nullptr, {}, {}},
    {"PreemphasisLimiter", kModule, &slotOf<&PC::preemphasisLimiter>, 0, 1, B::PreemphasisLimiter, nullptr, kYes, 590, nullptr, nullptr, {}, {}},
    {"FinalLimiter", kModule, &slotOf<&PC::finalLimiter>, 0, 1, B::FinalLimiter, nullptr, kNo, 600, nullptr, nullptr, {}, {}},
    // AdvancedClipper arguments: job code, composite flag, option, index (no stage parameters).
    {"AdvancedClipper", kModule, &slotOf<&PC::finalClipper>, 0, 1, B::LaneClipper, nullptr, kYes, 610, nullptr, nullptr, {42, 0, 0, -1}, {}},
    {"LongSampleRingModule", kModule, &slotOf<&PC::longSampleRing>, 0, 1, B::LongSampleRing, nullptr, kYes, 620, makeSampleRing<LongSampleRingModule, LongSampleRingSettings>, destroyObject<LongSampleRingModule>, {}, {}},
    {"AdvancedClipper", kModule, &slotOf<&PC::laneClippers>, 0, 3, B::LaneClipper, nullptr, kNo, 630, nullptr, nullptr, {-1, 0, 1, -1}, {}},
    // CompositeClipper: pointed at the lane clipper block, job code 43.
    {"CompositeClipper", kModule, &slotOf<&PC::compositeClipper>, 0, 1, B::LaneClipper, nullptr, kNo, 625, nullptr, nullptr, {43}, {}},
};
const int32_t kChainConstructionRowCount =
    static_cast<int32_t>(sizeof(kChainConstructionRows) / sizeof(kChainConstructionRows[0]));

ProcessingChain* createProcessingChain(const AffinitySetting* affinityTable, bool lowLatency,
                                       ProcessorSettings* settings, DisplayHistory* displayHistory)
{
    ProcessingChain* chain =
        constructAligned<ProcessingChain>("CLASS", affinityTable, lowLatency, settings, displayHistory);
    if (!chain)
        return nullptr;

    try {
        for (int32_t r = 0; r < kChainConstructionRowCount; ++r) {
            const ChainConstructionRow& row = kChainConstructionRows[r];
            if ((lowLatency && !row.builtWithLowLatency) || !row.factory)
                continue;
            for (int32_t i = 0; i < row.count; ++i)
                row.slot->set(*chain, row.firstIndex + i, row.factory(*chain, row, i));
        }
    } catch (...) {
        destroyProcessingChain(chain);
        throw;
    }
    return chain;
}

void destroyChainModules(ProcessingChain* chain)
{
    // Rows by increasing teardown rank.
    int32_t lastRank = -1;
    for (;;) {
        const ChainConstructionRow* next = nullptr;
        for (int32_t r = 0; r < kChainConstructionRowCount; ++r) {
            const ChainConstructionRow& row = kChainConstructionRows[r];
            if (row.teardownRank > lastRank && (!next || row.teardownRank < next->teardownRank))
                next = &row;
        }
        if (!next)
            break;
        lastRank = next->teardownRank;
        if (next->kind == ChainRowKind::Lane0)
            continue;
        for (int32_t i = 0; i < next->count; ++i) {
            void* object = next->slot->get(*chain, next->firstIndex + i);
            next->slot->set(*chain, next->firstIndex + i, nullptr);
            if (object && next->destroy)
                next->destroy(object);
        }
    }
}

void destroyProcessingChain(ProcessingChain* chain)
{
    if (!chain)
        return;
    chain->stopLanes();
    destroyChainModules(chain);
    destroyAligned(chain);
}

}  // namespace velorin
