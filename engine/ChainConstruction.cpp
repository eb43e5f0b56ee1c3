#include "engine/ChainConstruction.h"

#include <concepts>
#include <new>
#include <type_traits>
#include <utility>

#include "chain/ChainInstance.h"
#include "chain/LongSampleRingModule.h"
#include "chain/MemberPath.h"
#include "chain/ProcessingChain.h"
#include "chain/ProcessorSettings.h"
#include "chain/SampleRingModule.h"
#include "chain/SettingsBlocks.h"
#include "clipping/AdvancedClipper.h"
#include "clipping/CompositeClipper.h"
#include "core/AlignedAlloc.h"
#include "core/AssertLog.h"
#include "core/RelaxedValue.h"
#include "core/ZeroedAlloc.h"
#include "dsp/BlockContract.h"
#include "dsp/EmphasisFilter.h"
#include "dsp/EmphasisSettings.h"
#include "dsp/EndEmphasisFilter.h"
#include "dsp/EqualizerCurveRestart.h"
#include "dsp/FftProcessor.h"
#include "dsp/PhaseRotator.h"
#include "dynamics/AgcEngine.h"
#include "dynamics/BandEngine.h"
#include "dynamics/MultibandDynamics.h"
#include "modules/bass/BassBoost.h"
#include "modules/bass/BassClipper.h"
#include "modules/bass/BassExciter.h"
#include "modules/bass/Basstardizer.h"
#include "modules/bs412/LevelHistory.h"
#include "modules/fftdynamics/NoiseGate.h"
#include "modules/fftdynamics/OldMultiband.h"
#include "modules/fftdynamics/WidebandCompressor.h"
#include "modules/input/AnalFmDeModule.h"
#include "modules/input/FmHissRemover.h"
#include "modules/phase/LowLatencyPhaseRotator.h"
#include "modules/phase/PhaseDelay.h"
#include "modules/restoration/Bandpass.h"
#include "modules/restoration/Declipper.h"
#include "modules/restoration/Delossifier.h"
#include "modules/restoration/Dequantizer.h"
#include "modules/restoration/FftEqualizer.h"
#include "modules/restoration/TrueBass.h"
#include "modules/spectral/Dehummer.h"
#include "modules/spectral/FftStereoProcessor.h"
#include "modules/spectral/SpectralWorker.h"
#include "modules/spectral/SpectrumHistoryRing.h"
#include "modules/spectral/StftLimiterModule.h"
#include "modules/stages/Agc.h"
#include "modules/stages/BassAgc.h"
#include "modules/stages/FinalLimiter.h"
#include "modules/stages/LimiterStage.h"
#include "modules/stages/PreemphasisLimiter.h"
#include "modules/stereo/BrillianceModule.h"
#include "modules/stereo/HighsExciter.h"
#include "modules/stereo/ReverbProtection.h"
#include "modules/stereo/StereoDelay.h"
#include "modules/stereo/StereoReverb.h"

namespace velorin {

namespace {

using PC = ProcessingChain;
using PS = ProcessorSettings;

// ---- Slots ----

// Elements [First, First + Count) of the slot Slot names.
template <auto Slot, int32_t First, int32_t Count>
struct SlotRange {
    using Field = typename MemberOf<decltype(Slot)>::FieldType;
    using Element = std::remove_extent_t<Field>;
    static_assert(std::is_array_v<Field>
                      ? First >= 0 && First + Count <= static_cast<int32_t>(std::extent_v<Field>)
                      : First == 0 && Count == 1,
                  "the row's elements lie inside its slot");
    static constexpr int32_t kCount = Count;

    template <class Chain>
    static auto& at(Chain& chain, int32_t element)
    {
        if constexpr (std::is_array_v<Field>)
            return (chain.*Slot)[First + element];
        else
            return chain.*Slot;
    }
};

template <class T>
struct OwningSlot : std::false_type {};
template <class T>
struct OwningSlot<AlignedPtr<T>> : std::true_type {};

template <class T>
T* pointerOf(T* pointer)
{
    return pointer;
}

template <class T>
T* pointerOf(const AlignedPtr<T>& owner)
{
    return owner.get();
}

template <class Range>
bool holdsElement(const PC& chain, int32_t element)
{
    return Range::at(chain, element) != nullptr;
}

template <class Range>
void releaseRange(PC& chain)
{
    for (int32_t i = 0; i < Range::kCount; ++i)
        Range::at(chain, i) = nullptr;  // an owner clears its slot, then destroys
}

// A module of the one module shape is prepared as it is built; one that
// could not get what it needs (the allocator has said so) is reported and
// stays out of its slot, and its stage passes the audio.
template <class Object>
void prepareBuilt(AlignedPtr<Object>& object)
{
    if constexpr (BlockModule<Object>) {
        if (object && !object->prepare(chainBlockSpec())) {
            AssertLog(false, "module prepared");
            object.reset();
        }
    }
}

template <class Object>
void prepareBuilt(Object*&)
{}

template <class Range, auto Make>
void buildRange(PC& chain)
{
    for (int32_t i = 0; i < Range::kCount; ++i) {
        auto object = Make(chain, i);
        prepareBuilt(object);
        Range::at(chain, i) = std::move(object);
    }
}

// ---- What the objects are bound to ----

// A block of the settings record.
template <auto... Path>
struct FromSettings {
    static auto* of(PC& chain) { return SettingsBlock<Path...>::in(chain.settings); }
};

// A record or module of the chain itself.
template <auto... Path>
struct FromChain {
    static auto* of(PC& chain) { return pointerOf(MemberPath<Path...>::in(chain)); }
};

// Nothing: the object stands on its own.
struct Unbound {};

// ---- Factories of the classes in the program ----

// A module whose class has a creation function of its own (one that puts it
// on zeroed storage) is built through it, any other on aligned storage.
template <class Module, class... Args>
AlignedPtr<Module> makeChainModule(Args... args)
{
    if constexpr (requires {
                      {
                          Module::create(args...)
                          } -> std::same_as<AlignedPtr<Module>>;
                  })
        return Module::create(args...);
    else
        return makeAligned<Module>(args...);
}

enum Direction : bool { kDeemphasis = false, kPreemphasis = true };
enum TimeConstant : bool { kStandardTimeConstant = false, kCustomTimeConstant = true };

// An emphasis filter on the record Source gives; with a custom time
// constant the NRSC emphasis is off.
template <class Filter, class Source, Direction D, TimeConstant T = kStandardTimeConstant>
AlignedPtr<Filter> makeEmphasisFilter(PC& chain, int32_t)
{
    AlignedPtr<Filter> filter = Filter::create(D == kPreemphasis, Source::of(chain));
    if (filter && T == kCustomTimeConstant) {
        filter->setCustomTimeConstant(true);
        filter->setNrscEmphasis(false);
    }
    return filter;
}

// An FFT processor without buffers (order 0, no limited-analysis buffer,
// no channel buffers) on its own default band limits.
AlignedPtr<FftProcessor> makeFftProcessor(PC&, int32_t)
{
    constexpr int32_t kOrder = 0;
    constexpr int32_t kLimitedCount = 0;
    constexpr int32_t kChannelBuffers = 0;
    return makeAligned<FftProcessor>(kOrder, kLimitedCount, kChannelBuffers, nullptr, false);
}

// An emphasis record of the chain's own, reset.
AlignedPtr<EmphasisSettings> makeEmphasisRecord(PC&, int32_t)
{
    AlignedPtr<EmphasisSettings> record = makeAligned<EmphasisSettings>();
    if (record) record->reset();
    return record;
}

// The end emphasis record: reset, its curve restarted as the settings'
// equaliser curves are.
AlignedPtr<EmphasisSettings> makeEndEmphasisRecord(PC& chain, int32_t element)
{
    AlignedPtr<EmphasisSettings> record = makeEmphasisRecord(chain, element);
    if (record) restartEqualizerCurve(record->eq);
    return record;
}

// Element i: member i % 2 of channel stage i / 2's pair of the lanes' clippers.
AlignedPtr<ClipperState> makeClipperState(PC& chain, int32_t element)
{
    AlignedPtr<ClipperState> state = makeAligned<ClipperState>();
    if (state) {
        StageSharedBuffers& pair = chain.laneClipperPairs[element / 2];
        (element % 2 == 0 ? pair.a : pair.b) = &state->shared;
    }
    return state;
}

// An advanced clipper on the lane clipper settings, prepared; a failed
// allocation fails the chain's construction.
template <int32_t JobCode, bool SpectralOnly>
AlignedPtr<AdvancedClipper> makeAdvancedClipper(PC& chain, int32_t)
{
    constexpr int32_t kNoLaneRole = -1;
    AlignedPtr<AdvancedClipper> clipper = makeAligned<AdvancedClipper>(
        SettingsBlock<&PS::laneClipper>::in(chain.settings), JobCode, false, SpectralOnly, nullptr,
        kNoLaneRole);
    if (!clipper || !clipper->prepare(chainBlockSpec())) throw std::bad_alloc();
    return clipper;
}

// The FM path's composite clipper on the lane-clipper block. Without its
// storage (it says so) the chain runs without the FM path's RF limiter.
AlignedPtr<CompositeClipper> makeCompositeClipper(PC& chain, int32_t)
{
    return CompositeClipper::create(SettingsBlock<&PS::laneClipper>::in(chain.settings));
}

// A ring module on its settings block, reset.
template <class Ring, class Source>
AlignedPtr<Ring> makeSampleRing(PC& chain, int32_t)
{
    // A ring built on zeroed storage is a cleared ring: its samples are
    // only touched as they are written.
    return makeAlignedZeroed<Ring>(Source::of(chain));
}

// The BS.412 level history on its settings block.
AlignedPtr<LevelHistory> makeLevelHistory(PC& chain, int32_t)
{
    return makeAligned<LevelHistory>(FromSettings<&PS::levelHistory>::of(chain));
}

// The dehummer on the dehummer block, in every chain with a ring of its own
// (the first instance record), collecting on.
AlignedPtr<Dehummer> makeDehummer(PC& chain, int32_t)
{
    constexpr bool kShared = false;
    constexpr uint8_t kCollect = 0;
    return makeAligned<Dehummer>(FromSettings<&PS::dehummer1>::of(chain), kShared, kCollect);
}

// A restoration engine on its block with the job code of its channel-1 share.
template <class Engine, auto Block, int32_t JobCode>
AlignedPtr<Engine> makeRestorationEngine(PC& chain, int32_t)
{
    return makeChainModule<Engine>(FromSettings<Block>::of(chain), JobCode);
}

// A restoration stage on its engine (built before it).
template <class Stage, auto Engine>
AlignedPtr<Stage> makeRestorationStage(PC& chain, int32_t)
{
    return makeChainModule<Stage>((chain.*Engine).get());
}

AlignedPtr<Delossifier> makeDelossifier(PC& chain, int32_t)
{
    return makeAligned<Delossifier>(FromSettings<&PS::delossifier>::of(chain));
}

// A module on the block Source gives.
template <class Module, class Source>
AlignedPtr<Module> makeModule(PC& chain, int32_t)
{
    return makeChainModule<Module>(Source::of(chain));
}

// A Basstardizer of the flavour on the block Source gives.
template <bool Immersive, class Source>
AlignedPtr<Basstardizer> makeBasstardizer(PC& chain, int32_t)
{
    return makeAligned<Basstardizer>(Immersive, Source::of(chain));
}

// FFT equalisers on the block Source gives, element by element of the
// kinds; the variant follows the chain's flavour (1 in the low-latency one).
template <class Source, int32_t... Kinds>
AlignedPtr<FftEqualizer> makeEqualizer(PC& chain, int32_t element)
{
    constexpr int32_t kKinds[] = {Kinds...};
    return makeAligned<FftEqualizer>(Source::of(chain), static_cast<uint8_t>(chain.lowLatency ? 1 : 0),
                                     kKinds[element]);
}

// The stereo processor record of the lanes' third processor, in mode 1.
AlignedPtr<StereoProcessorSettings> makeLaneStereoRecord(PC&, int32_t)
{
    AlignedPtr<StereoProcessorSettings> record = makeAligned<StereoProcessorSettings>();
    if (record) {
        record->mode = 1;
        record->active = 1;
        record->applyMode();
    }
    return record;
}

// The stereo reverb on its block and the reverb equaliser's; the equaliser's
// variant follows the chain's flavour.
AlignedPtr<StereoReverb> makeStereoReverb(PC& chain, int32_t)
{
    return makeAligned<StereoReverb>(FromSettings<&PS::stereoReverb>::of(chain),
                                     FromSettings<&PS::equalizer3>::of(chain),
                                     static_cast<uint8_t>(chain.lowLatency ? 1 : 0));
}

// The FM stereo-noise detector on its settings block.
AlignedPtr<AnalFmDeModule> makeAnalFmDe(PC& chain, int32_t)
{
    return makeAligned<AnalFmDeModule>(FromSettings<&PS::analFmDe>::of(chain));
}

// A module on its settings block that owns further objects. It gets them in
// prepare: when one of them could not be had (the allocator has said so)
// buildRange reports the module and leaves it out of its slot, and its
// stage passes the audio.
template <class Module, class Source>
AlignedPtr<Module> makeOwningModule(PC& chain, int32_t)
{
    static_assert(BlockModule<Module>, "an owning module gets its parts in prepare");
    return makeChainModule<Module>(Source::of(chain));
}

// The voice-tracking pre-AGC's settings block: a copy of the pre-AGC
// record, which the pre-AGC step refreshes before each of the engine's
// blocks (VoiceTracker.h), so that the settings records stay the walkers'.
AlignedPtr<AgcEngineSettings> makeVoiceTrackerRecord(PC& chain, int32_t)
{
    AlignedPtr<AgcEngineSettings> record = makeAligned<AgcEngineSettings>();
    const AgcEngineSettings* own = FromSettings<&PS::preAgc>::of(chain);  // null without settings
    if (record && own) readRecord(*record, *own);
    return record;
}

// An AGC engine on the settings block Source gives, with the curve
// resolution of its place; the chain's low-latency flag is its variant byte.
template <class Source, int32_t Resolution>
AlignedPtr<AgcEngine> makeAgcEngine(PC& chain, int32_t)
{
    return AgcEngine::create(Source::of(chain), static_cast<uint8_t>(chain.lowLatency ? 1 : 0), Resolution);
}

// A multiband container on its settings block with its id; SecondGroup:
// the container runs the second group of AGC selectors.
template <auto Block, int32_t Id, bool SecondGroup = false>
AlignedPtr<MultibandDynamics> makeMultiband(PC& chain, int32_t)
{
    return makeAligned<MultibandDynamics>(FromSettings<Block>::of(chain), Id, SecondGroup, chain.lowLatency);
}

// A single-band engine on its compressor-type record.
template <auto Block>
AlignedPtr<BandEngine> makeSingleBandEngine(PC& chain, int32_t)
{
    return makeAligned<BandEngine>(FromSettings<Block>::of(chain));
}

// A cleared spectrum history ring.
AlignedPtr<SpectrumHistoryRing> makeHistoryRing(PC&, int32_t)
{
    // Every value of a cleared ring is zero: zeroed storage is the cleared
    // ring, and its 8 MB of frames are only touched as they are written.
    return makeAlignedZeroed<SpectrumHistoryRing>();
}

// The highs generators 70, 71, 72 on the highs block, sharing the worker ring.
AlignedPtr<SpectralWorker> makeHighsWorker(PC& chain, int32_t element)
{
    return SpectralWorker::create(FromSettings<&PS::highsWorker>::of(chain), 70 + element,
                                  chain.workerRing.get());
}

// Lane 0's record; the chain's lane-module pointers start at its modules.
AlignedPtr<ChainInstance> makeLane0(PC& chain, int32_t)
{
    AlignedPtr<ChainInstance> record = ChainInstance::create(&chain, 0);
    if (record) {
        chain.currentHardLimiter = record->hardLimiters[0];
        chain.currentClipper = record->clipper40;
        chain.publishedHoleFiller = record->holeFiller.get();
    }
    return record;
}

// ---- Rows ----

constexpr bool kYes = true;  // built in a low-latency chain
constexpr bool kNo = false;  // left null in a low-latency chain

// Objects the chain owns, built by Make (element by element).
template <auto Slot, auto Make, int32_t First = 0, int32_t Count = 1>
constexpr ChainConstructionRow owned(const char* className, bool lowLatency, int32_t rank)
{
    using Range = SlotRange<Slot, First, Count>;
    static_assert(OwningSlot<typename Range::Element>::value, "the chain owns what the row builds");
    static_assert(std::is_same_v<decltype(Make(std::declval<PC&>(), 0)), typename Range::Element>,
                  "the factory builds the slot's class");
    return {className,
            ChainRowKind::Module,
            Count,
            lowLatency,
            rank,
            &buildRange<Range, Make>,
            &releaseRange<Range>,
            &holdsElement<Range>,
            true};
}

// Lane 0's record; the lanes are taken apart before the table's teardown.
constexpr ChainConstructionRow lane0Row()
{
    using Range = SlotRange<&PC::lanes, 0, 1>;
    return {"ChainInstance", ChainRowKind::Lane0,  1,   kYes, 0, &buildRange<Range, makeLane0>,
            nullptr,         &holdsElement<Range>, true};
}

// A pointer to what Target gives, set at construction and cleared at
// teardown.
template <auto Slot, class Target>
constexpr ChainConstructionRow link(const char* className, bool lowLatency, int32_t rank)
{
    using Range = SlotRange<Slot, 0, 1>;
    static_assert(std::is_convertible_v<decltype(Target::of(std::declval<PC&>())), typename Range::Element> &&
                      std::is_pointer_v<typename Range::Element>,
                  "a link points at an object of its slot's class");
    return {className,
            ChainRowKind::Link,
            1,
            lowLatency,
            rank,
            +[](PC& chain) { Range::at(chain, 0) = Target::of(chain); },
            &releaseRange<Range>,
            &holdsElement<Range>,
            false};
}

// A class that is not part of the program yet: its slot stays null. Bound
// names what its objects are to be bound to.
template <auto Slot, class Bound = Unbound, int32_t First = 0, int32_t Count = 1>
constexpr ChainConstructionRow absent(const char* className, bool lowLatency, int32_t rank)
{
    using Range = SlotRange<Slot, First, Count>;
    static_assert(std::is_pointer_v<typename Range::Element>,
                  "a slot stays a plain pointer until its class exists");
    return {className,
            ChainRowKind::Module,
            Count,
            lowLatency,
            rank,
            nullptr,
            &releaseRange<Range>,
            &holdsElement<Range>,
            false};
}

template <class Source, Direction D, TimeConstant T = kStandardTimeConstant>
constexpr auto emphasisFilter = &makeEmphasisFilter<EmphasisFilter, Source, D, T>;

using LaneClipperBlock = FromSettings<&PS::laneClipper>;
using FirstEmphasisBlock = FromSettings<&PS::outputEmphasis>;
using SecondEmphasisBlock = FromChain<&PC::endEmphasisRecord>;

}  // namespace

// Construction order. Teardown ranks place the shared records among the
// modules: the front ring after the delossifier, the worker ring after the
// three chain spectral workers, each chain-owned emphasis record before its
// filters, the aliases before their groups, the lanes' emphasis record after
// the last emphasis filters, the clipper state after the clipper of job 42,
// the composite clipper before the three lane clippers, and last the lanes'
// stereo record and the four history rings. The further arguments of a
// class not yet in the program follow its row.
const ChainConstructionRow kChainConstructionRows[] = {
    // Shared records and lane 0.
    owned<&PC::frontRing, makeHistoryRing>("SpectrumHistoryRing", kNo, 85),
    owned<&PC::sharedEmphasis, makeEmphasisRecord>("EmphasisSettings", kYes, 575),
    owned<&PC::endEmphasisRecord, makeEndEmphasisRecord>("EmphasisSettings", kYes, 574),
    owned<&PC::laneStereoSettings, makeLaneStereoRecord>("StereoProcessorSettings", kYes, 640),
    absent<&PC::historyRings, Unbound, 0, 4>("SpectrumHistoryRing", kYes, 650),
    owned<&PC::laneClipperState, makeClipperState, 0, 4>("ClipperState", kYes, 615), lane0Row(),

    // The modules.
    owned<&PC::inputDeemphasis, emphasisFilter<FromSettings<&PS::inputDeemphasis>, kDeemphasis>>(
        "EmphasisFilter", kYes, 10),
    owned<&PC::analFmDe, makeAnalFmDe>("AnalFmDeModule", kYes, 20),
    owned<&PC::dehummer, makeDehummer>("Dehummer", kYes, 30),
    owned<&PC::declipper, makeRestorationEngine<Declipper, &PS::declipper, 10>>("Declipper", kYes, 40),
    owned<&PC::declipperStage, makeRestorationStage<DeclipperStage, &PC::declipper>>("DeclipperStage", kYes,
                                                                                     50),
    owned<&PC::dequantizer, makeRestorationEngine<Dequantizer, &PS::dequantizer, 50>>("Dequantizer", kYes,
                                                                                      60),
    owned<&PC::dequantizerStage, makeRestorationStage<DequantizerStage, &PC::dequantizer>>("DequantizerStage",
                                                                                           kYes, 70),
    owned<&PC::delossifier, makeDelossifier>("Delossifier", kNo, 80),
    owned<&PC::bandpass, makeModule<Bandpass, FromSettings<&PS::bandpass>>, 0, 4>("Bandpass", kYes, 90),
    owned<&PC::lowLatencyPhaseRotator,
          makeModule<LowLatencyPhaseRotator, FromSettings<&PS::lowLatencyPhaseRotator>>>(
        "LowLatencyPhaseRotator", kNo, 100),
    owned<&PC::fmHissRemover, makeModule<FmHissRemover, FromSettings<&PS::fmHissRemover>>>("FmHissRemover",
                                                                                           kYes, 110),
    owned<&PC::noiseGate1, makeModule<NoiseGate, FromSettings<&PS::noiseGate, 0>>>("NoiseGate", kYes, 120),
    owned<&PC::phaseRotator, makeModule<PhaseRotator, FromSettings<&PS::phaseRotation>>>("PhaseRotator", kNo,
                                                                                         130),
    owned<&PC::fftProcessors, makeFftProcessor, 0, 5>("FftProcessor", kYes, 140),
    link<&PC::bandLimits, FromSettings<&PS::bandpass, &BandpassSettings::filter, 0>>("BandLimits", kYes, 150),
    owned<&PC::stereoProcessors, makeModule<FftStereoProcessor, FromSettings<&PS::stereo, 0>>, 0>(
        "FftStereoProcessor", kYes, 160),
    owned<&PC::stereoProcessors, makeModule<FftStereoProcessor, FromSettings<&PS::stereo, 1>>, 1>(
        "FftStereoProcessor", kYes, 161),
    owned<&PC::reverbProtection, makeModule<ReverbProtection, FromSettings<&PS::reverbProtection>>>(
        "ReverbProtection", kYes, 170),
    owned<&PC::stereoDelay, makeModule<StereoDelay, FromSettings<&PS::stereoDelay>>>("StereoDelay", kYes,
                                                                                     180),
    owned<&PC::sampleRing, makeSampleRing<SampleRingModule, FromSettings<&PS::sampleRing>>>(
        "SampleRingModule", kYes, 190),
    // MultibandDynamics: flag, id, options (and the chain's low-latency flag).
    owned<&PC::naturalDynamics, makeMultiband<&PS::naturalDynamics, 20>>("MultibandDynamics", kYes, 200),
    // AgcEngine: settings block and curve resolution (the chain's low-latency flag is its variant).
    owned<&PC::lowLevelBoost, makeAgcEngine<FromSettings<&PS::lowLevelBoost>, 128>, 0, 2>("AgcEngine", kYes,
                                                                                          210),
    owned<&PC::multiband110, makeMultiband<&PS::agcMultiband, 110>>("MultibandDynamics", kYes, 220),
    owned<&PC::voiceTrackerSettings, makeVoiceTrackerRecord>("AgcEngineSettings", kYes, 235),
    owned<&PC::preAgc, makeAgcEngine<FromChain<&PC::voiceTrackerSettings>, 128>>("AgcEngine", kYes, 230),
    owned<&PC::agc, makeOwningModule<Agc, FromSettings<&PS::agc>>>("Agc", kYes, 240),
    owned<&PC::bassAgc, makeOwningModule<BassAgc, FromSettings<&PS::bassAgc>>>("BassAgc", kYes, 250),
    owned<&PC::phaseDelay, makeOwningModule<PhaseDelay, FromSettings<&PS::phaseDelay>>>("PhaseDelay", kYes,
                                                                                        260),
    owned<&PC::bandEngine1, makeSingleBandEngine<&PS::compressorType2>>("BandEngine", kYes, 270),
    owned<&PC::postAgcCompressor, makeAgcEngine<FromSettings<&PS::postAgcCompressor>, 64>>("AgcEngine", kYes,
                                                                                           280),
    // FftEqualizer: kind per object (and the chain's low-latency flag).
    owned<&PC::mainEq, makeEqualizer<FromSettings<&PS::mainEqualizer>, 0, 1, 6, 7>, 0, 4>("FftEqualizer",
                                                                                          kYes, 290),
    // The three bass groups k = 0, 1, 2: True Bass, Sub Bass Boost equaliser
    // (kind 3 + k), its engine (block size 64).
    owned<&PC::trueBass, makeOwningModule<TrueBass, FromSettings<&PS::trueBass>>, 0>("TrueBass", kYes, 300),
    owned<&PC::subBassEq, makeEqualizer<FromSettings<&PS::subBassBoostEq>, 3>, 0>("FftEqualizer", kYes, 301),
    owned<&PC::subBassAgc, makeAgcEngine<FromSettings<&PS::subBassBoostAgc>, 64>, 0>("AgcEngine", kYes, 302),
    owned<&PC::trueBass, makeOwningModule<TrueBass, FromSettings<&PS::trueBass>>, 1>("TrueBass", kYes, 303),
    owned<&PC::subBassEq, makeEqualizer<FromSettings<&PS::subBassBoostEq>, 4>, 1>("FftEqualizer", kYes, 304),
    owned<&PC::subBassAgc, makeAgcEngine<FromSettings<&PS::subBassBoostAgc>, 64>, 1>("AgcEngine", kYes, 305),
    owned<&PC::trueBass, makeOwningModule<TrueBass, FromSettings<&PS::trueBass>>, 2>("TrueBass", kYes, 306),
    owned<&PC::subBassEq, makeEqualizer<FromSettings<&PS::subBassBoostEq>, 5>, 2>("FftEqualizer", kYes, 307),
    owned<&PC::subBassAgc, makeAgcEngine<FromSettings<&PS::subBassBoostAgc>, 64>, 2>("AgcEngine", kYes, 308),
    link<&PC::currentTrueBass, FromChain<&PC::trueBass, 0>>("TrueBass", kYes, 295),
    owned<&PC::workerRing, makeHistoryRing>("SpectrumHistoryRing", kNo, 325),
    // SpectralWorker: ids 70, 71, 72, sharing the worker ring.
    owned<&PC::spectralWorkers, makeHighsWorker, 0, 3>("SpectralWorker", kYes, 320),
    link<&PC::firstSpectralWorker, FromChain<&PC::spectralWorkers, 0>>("SpectralWorker", kYes, 315),
    owned<&PC::noiseGate2, makeModule<NoiseGate, FromSettings<&PS::noiseGate, 1>>>("NoiseGate", kYes, 330),
    owned<&PC::highsExciter, makeModule<HighsExciter, FromSettings<&PS::highsCrossover>>>("HighsExciter",
                                                                                          kYes, 340),
    owned<&PC::stereoClip, makeOwningModule<BrillianceModule, FromSettings<&PS::stereoClip, 0>>, 0>(
        "BrillianceModule", kYes, 350),
    owned<&PC::stereoClip, makeOwningModule<BrillianceModule, FromSettings<&PS::stereoClip, 1>>, 1>(
        "BrillianceModule", kYes, 351),
    owned<&PC::oldMultiband, makeModule<OldMultiband, FromSettings<&PS::oldMultiband>>>("OldMultiband", kYes,
                                                                                        360),
    owned<&PC::multiband1, makeMultiband<&PS::multiband1, 30>>("MultibandDynamics", kYes, 370),
    owned<&PC::mb1EmphasisSettings, makeEmphasisRecord>("EmphasisSettings", kYes, 380),
    owned<&PC::mb1EmphasisIn,
          emphasisFilter<FromChain<&PC::mb1EmphasisSettings>, kPreemphasis, kCustomTimeConstant>>(
        "EmphasisFilter", kYes, 381),
    owned<&PC::mb1EmphasisOut,
          emphasisFilter<FromChain<&PC::mb1EmphasisSettings>, kDeemphasis, kCustomTimeConstant>>(
        "EmphasisFilter", kYes, 382),
    owned<&PC::multiband2, makeMultiband<&PS::multiband2, 60, true>>("MultibandDynamics", kYes, 390),
    owned<&PC::mb2EmphasisSettings, makeEmphasisRecord>("EmphasisSettings", kYes, 400),
    owned<&PC::mb2EmphasisIn,
          emphasisFilter<FromChain<&PC::mb2EmphasisSettings>, kPreemphasis, kCustomTimeConstant>>(
        "EmphasisFilter", kYes, 401),
    owned<&PC::mb2EmphasisOut,
          emphasisFilter<FromChain<&PC::mb2EmphasisSettings>, kDeemphasis, kCustomTimeConstant>>(
        "EmphasisFilter", kYes, 402),
    owned<&PC::autoEq, makeMultiband<&PS::autoEq, 80>>("MultibandDynamics", kYes, 410),
    owned<&PC::bassEq, makeMultiband<&PS::bassEq, 90>>("MultibandDynamics", kYes, 420),
    // Immersive Bass: Basstardizer (flavour 1), clipper (job -1, flags 0 and
    // 1, no stage parameters, index -1), Basstardizer, clipper, four
    // Basstardizers.
    owned<&PC::immersiveBass, makeBasstardizer<true, FromSettings<&PS::immersiveBass>>, 0>("Basstardizer",
                                                                                           kNo, 430),
    absent<&PC::immersiveClippers, LaneClipperBlock, 0>("AdvancedClipper", kNo, 431),
    owned<&PC::immersiveBass, makeBasstardizer<true, FromSettings<&PS::immersiveBass>>, 1>("Basstardizer",
                                                                                           kNo, 432),
    absent<&PC::immersiveClippers, LaneClipperBlock, 1>("AdvancedClipper", kNo, 433),
    owned<&PC::immersiveBass, makeBasstardizer<true, FromSettings<&PS::immersiveBass>>, 2, 4>("Basstardizer",
                                                                                              kNo, 434),
    owned<&PC::bassBoost, makeOwningModule<BassBoost, FromSettings<&PS::bassBoost>>>("BassBoost", kNo, 440),
    owned<&PC::legacyBassBoost, makeBasstardizer<false, FromSettings<&PS::legacyBassBoost>>, 0, 2>(
        "Basstardizer", kNo, 450),
    owned<&PC::bassClipper, makeModule<BassClipper, FromSettings<&PS::bassClipper>>>("BassClipper", kNo, 460),
    owned<&PC::stereoReverb, makeStereoReverb>("StereoReverb", kYes, 470),
    owned<&PC::lowPassFftLate, makeFftProcessor>("FftProcessor", kNo, 480),
    owned<&PC::lowPassFftDeferred, makeFftProcessor>("FftProcessor", kNo, 481),
    owned<&PC::levelHistory, makeLevelHistory>("LevelHistory", kNo, 490),
    owned<&PC::stftLimiterModule, makeOwningModule<StftLimiterModule, FromSettings<&PS::stftLimiter>>>(
        "StftLimiterModule", kYes, 500),
    owned<&PC::widebandCompressor, makeModule<WidebandCompressor, FromSettings<&PS::widebandCompressor>>>(
        "WidebandCompressor", kYes, 510),
    owned<&PC::widebandBandEngine, makeSingleBandEngine<&PS::compressorType1>>("BandEngine", kYes, 520),
    owned<&PC::widebandAgc, makeAgcEngine<FromSettings<&PS::widebandAgc>, 64>>("AgcEngine", kYes, 530),
    owned<&PC::bassExciter, makeOwningModule<BassExciter, FromSettings<&PS::bassExciter>>>("BassExciter", kNo,
                                                                                           540),
    // Four filters on the first emphasis block, directions pre, de, pre, pre.
    owned<&PC::limiterPreemphasis, emphasisFilter<FirstEmphasisBlock, kPreemphasis>>("EmphasisFilter", kYes,
                                                                                     550),
    owned<&PC::limiterDeemphasis, emphasisFilter<FirstEmphasisBlock, kDeemphasis>>("EmphasisFilter", kYes,
                                                                                   551),
    owned<&PC::auxPreemphasis, emphasisFilter<FirstEmphasisBlock, kPreemphasis>>("EmphasisFilter", kYes, 552),
    owned<&PC::lhPreemphasis, emphasisFilter<FirstEmphasisBlock, kPreemphasis>>("EmphasisFilter", kYes, 553),
    owned<&PC::endEmphasis, &makeEmphasisFilter<EndEmphasisFilter, SecondEmphasisBlock, kDeemphasis>, 0, 2>(
        "EndEmphasisFilter", kYes, 560),
    owned<&PC::esDeemphasis, emphasisFilter<SecondEmphasisBlock, kDeemphasis>>("EmphasisFilter", kYes, 570),
    owned<&PC::auxDeemphasis, emphasisFilter<SecondEmphasisBlock, kDeemphasis>>("EmphasisFilter", kYes, 571),
    owned<&PC::lhDeemphasis, emphasisFilter<SecondEmphasisBlock, kDeemphasis>>("EmphasisFilter", kYes, 572),
    owned<&PC::limiterStage, makeOwningModule<LimiterStage, FromSettings<&PS::limiterStage>>>("LimiterStage",
                                                                                              kYes, 580),
    owned<&PC::preemphasisLimiter,
          makeOwningModule<PreemphasisLimiter, FromSettings<&PS::preemphasisLimiter>>>("PreemphasisLimiter",
                                                                                       kYes, 590),
    owned<&PC::finalLimiter, makeModule<FinalLimiter, FromSettings<&PS::finalLimiter>>>("FinalLimiter", kNo,
                                                                                        600),
    // AdvancedClipper: job code, composite flag, option, index (no stage
    // parameters).
    owned<&PC::finalClipper, makeAdvancedClipper<42, false>>("AdvancedClipper", kYes, 610),
    owned<&PC::longSampleRing, makeSampleRing<LongSampleRingModule, FromSettings<&PS::longSampleRing>>>(
        "LongSampleRingModule", kYes, 620),
    owned<&PC::laneClippers, makeAdvancedClipper<-1, true>, 0, 3>("AdvancedClipper", kNo, 630),
    owned<&PC::compositeClipper, makeCompositeClipper>("CompositeClipper", kNo, 625),  // job 43
};
const int32_t kChainConstructionRowCount = static_cast<int32_t>(sizeof(kChainConstructionRows) /
                                                                sizeof(kChainConstructionRows[0]));

ProcessingChain* createProcessingChain(const AffinitySetting* affinityTable, bool lowLatency,
                                       ProcessorSettings* settings, DisplayHistory* displayHistory,
                                       bool lateLaneModules)
{
    AlignedPtr<ProcessingChain> chain = makeAligned<ProcessingChain>(affinityTable, lowLatency, settings,
                                                                     displayHistory);
    if (!chain) return nullptr;
    chain->lateLaneModules = lateLaneModules;

    try {
        for (const ChainConstructionRow& row : kChainConstructionRows) {
            if ((lowLatency && !row.builtWithLowLatency) || !row.build) continue;
            row.build(*chain);
        }
    } catch (...) {
        destroyProcessingChain(chain.release());
        throw;
    }
    return chain.release();
}

void destroyChainModules(ProcessingChain* chain)
{
    // Rows by increasing teardown rank.
    int32_t lastRank = -1;
    for (;;) {
        const ChainConstructionRow* next = nullptr;
        for (const ChainConstructionRow& row : kChainConstructionRows) {
            if (row.teardownRank > lastRank && (!next || row.teardownRank < next->teardownRank)) next = &row;
        }
        if (!next) break;
        lastRank = next->teardownRank;
        if (next->release) next->release(*chain);
    }
}

void destroyProcessingChain(ProcessingChain* chain)
{
    if (!chain) return;
    chain->stopLanes();
    destroyChainModules(chain);
    AlignedDelete()(chain);
}

}  // namespace velorin
