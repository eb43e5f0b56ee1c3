// The typed pieces the step rows of the chain stages are made of: run
// flags, presence tests, difference bytes and hear rules as small templates
// over member pointers, and the plain bodies of steps that hand a buffer to
// their module. A member path starts at a member of one of the records a
// stage reads (the chain, the lane's record, the control records, the
// lane's snapshot or the settings) and may go on through members and array
// indices:
//
//   runFlag<&ChainControl::runPhaseRotator>
//   present<&ProcessingChain::stereoProcessors, 1>
//   differenceOf<&ProcessorSettings::stereo, 1>
//
// Module slots are reached through slotObject() and compared with null: both
// work alike for a plain and an owning pointer in the slot.
#pragma once

#include <cstdint>
#include <type_traits>

#include "chain/ChainInstance.h"
#include "chain/ProcessingChain.h"
#include "chain/ProcessorSettings.h"
#include "chain/StageTable.h"

namespace velorin::steps {

using M = StageModule;

constexpr int32_t kStride = 4224;  // distance between planar channels
constexpr float kNoLowPass = ProcessingChain::kNoLowPassHz;

// ---- The records of the frame ----

template <class T>
T rd(const T& field)
{
    return readField(field);
}

inline const ChainControl& ctl(const StageFrame& f)
{
    return *f.controls;
}

inline const StageControls& sc(const StageFrame& f)
{
    return *f.stageControls;
}

inline const ChainSnapshot& snap(const StageFrame& f)
{
    return *f.snapshot;
}

inline ProcessorSettings& cfg(const StageFrame& f)
{
    return *f.settings;
}

// The bandpass block's band-limit record.
inline const BandLimits& bandpass(const StageFrame& f)
{
    return cfg(f).bandpass.filter[0];
}

inline bool mainStagesOn(const StageFrame& f)
{
    return (snap(f).runMode & 1) != 0;
}

inline float* channel(float* samples, int32_t c)
{
    return samples + c * kStride;
}

// ---- Module slots ----

// A module the step would call: in its slot, or stood in for by the observer.
template <class Slot>
bool hasModule(const StageFrame& f, const Slot& slot)
{
    return slot != nullptr || f.observer != nullptr;
}

// ---- Member paths ----

template <class P>
struct MemberClass;

template <class C, class T>
struct MemberClass<T C::*> {
    using type = C;
};

template <class C>
inline constexpr bool kFrameRecord = false;

// The record of the frame that holds members of class C.
template <class C>
const C& frameRecord(const StageFrame& f)
{
    if constexpr (std::is_same_v<C, ProcessingChain>)
        return *f.chain;
    else if constexpr (std::is_same_v<C, ChainInstance>)
        return *f.instance;
    else if constexpr (std::is_same_v<C, ChainControl>)
        return *f.controls;
    else if constexpr (std::is_same_v<C, StageControls>)
        return *f.stageControls;
    else if constexpr (std::is_same_v<C, ChainSnapshot>)
        return *f.snapshot;
    else if constexpr (std::is_same_v<C, ProcessorSettings>)
        return *f.settings;
    else if constexpr (std::is_same_v<C, StageFrame>)
        return f;
    else
        static_assert(kFrameRecord<C>, "not a record of the stage frame");
}

// One step of a path: a member (member pointer) or an element (index).
template <auto Step, class Object>
constexpr auto& stepInto(Object& object)
{
    if constexpr (std::is_integral_v<decltype(Step)>)
        return object[Step];
    else
        return object.*Step;
}

template <auto First, auto... Rest, class Object>
constexpr auto& follow(Object& object)
{
    if constexpr (sizeof...(Rest) == 0)
        return stepInto<First>(object);
    else
        return follow<Rest...>(stepInto<First>(object));
}

// The field at the end of the path.
template <auto First, auto... Rest>
const auto& frameField(const StageFrame& f)
{
    return follow<First, Rest...>(frameRecord<typename MemberClass<decltype(First)>::type>(f));
}

// ---- Run flags and conditions ----

// The field is set. As a row's run test or as an op's condition.
template <auto... Path>
bool runFlag(const StageFrame& f)
{
    return rd(frameField<Path...>(f)) != 0;
}

template <auto... Path>
bool runFlag(const StageFrame& f, int32_t)
{
    return runFlag<Path...>(f);
}

// The field is clear.
template <auto... Path>
bool flagClear(const StageFrame& f)
{
    return !runFlag<Path...>(f);
}

// The field is not null (a buffer of the frame that the step needs).
template <auto... Path>
bool hasBuffer(const StageFrame& f, int32_t)
{
    return frameField<Path...>(f) != nullptr;
}

// The placement the step stands for is the field's value.
template <auto... Path>
bool placedAt(const StageFrame& f, int32_t placement)
{
    return rd(frameField<Path...>(f)) == placement;
}

// ---- Presence ----

// The slot holds a module.
template <auto... Path>
bool present(const StageFrame& f, int32_t)
{
    return frameField<Path...>(f) != nullptr;
}

// Both slots hold a module.
template <auto SlotA, auto SlotB>
bool presentBoth(const StageFrame& f, int32_t)
{
    return frameField<SlotA>(f) != nullptr && frameField<SlotB>(f) != nullptr;
}

// Every slot of the array holds a module.
template <auto Slots>
bool presentEvery(const StageFrame& f, int32_t)
{
    for (const auto& slot : frameField<Slots>(f))
        if (slot == nullptr) return false;
    return true;
}

// The slot of the step's placement holds a module, in each array given.
template <auto... Slots>
bool presentAtPlacement(const StageFrame& f, int32_t placement)
{
    return ((frameField<Slots>(f)[placement] != nullptr) && ...);
}

// ---- Difference bytes and hear rules ----

// The settings block's difference byte.
template <auto... Block>
bool differenceOf(const StageFrame& f, int32_t)
{
    return frameField<Block...>(f).difference != 0;
}

// The hear index of a movable module by the hear settings' position of it.
template <auto Selector, int32_t (*Index)(int32_t)>
int32_t hearByPosition(const StageFrame& f, int32_t)
{
    return Index(rd(frameField<&ProcessorSettings::hear, Selector>(f)));
}

// The hear index by the placement the step stands for.
template <int32_t (*Index)(int32_t)>
int32_t hearByPlacement(const StageFrame&, int32_t placement)
{
    return Index(placement);
}

// ---- Bodies ----

// The module on the block.
template <StageModule Id>
void onBlock(StageFrame& f, int32_t placement)
{
    standIn(f, Id, placement, StageBuffer::Block, f.block);
}

// The module on a stereo block; a mono block passes.
template <StageModule Id>
void onStereoBlock(StageFrame& f, int32_t placement)
{
    if (f.channels >= 2) onBlock<Id>(f, placement);
}

// The module on the block and, while it exists, on the bass side buffer.
template <StageModule Id>
void onBlockAndSide(StageFrame& f, int32_t placement)
{
    onBlock<Id>(f, placement);
    if (f.sideBuffer) standIn(f, Id, placement, StageBuffer::Side, f.sideBuffer);
}

// The module on the block as interleaved pairs in `pairs`, written back.
void onPairs(StageFrame& f, StageModule id, int32_t placement, float* pairs);

template <StageModule Id>
void onInterleaved(StageFrame& f, int32_t placement)
{
    onPairs(f, Id, placement, f.interleaveBuffer);
}

// ---- Buffers and the chain's filters ----

// The frame's block for a delay ring: its info (windows, rate, overlap
// mode) with the lane's frame length, overlap and advance, held beside the
// context for the call. Needs the frame's block info.
struct RingContext {
    explicit RingContext(const StageFrame& f) : info(*f.blockInfo)
    {
        info.frameLength = f.length;
        info.overlap = f.overlap;
        info.hop = f.advance;
        info.overlapsHalf = f.overlapOverHalf;
        info.sampleRate = f.sampleRate;
        context.block = f.block;
        context.channels = f.channels;
        context.info = &info;
    }
    RingContext(const RingContext&) = delete;
    RingContext& operator=(const RingContext&) = delete;

    BlockInfo info;
    BlockContext context;
};

// destination += g x source, every channel.
void addScaled(StageFrame& f, float* destination, const float* source, float g);

// Filters the planar samples with one of the chain's FFT processors.
void filterWith(StageFrame& f, FftProcessor* fp, float* samples, uint8_t* toggle);
void configureFilter(StageFrame& f, FftProcessor* fp);

// Display taps of the block.
template <int32_t Tap>
void displayTap(StageFrame& f)
{
    writeDisplayTap(f, Tap, f.block);
}

template <int32_t Pair>
void displayPair(StageFrame& f)
{
    writeDisplayPair(f, Pair, f.block);
}

template <int32_t First>
void displayTapPair(StageFrame& f)
{
    writeDisplayTapPair(f, First, f.block);
}

}  // namespace velorin::steps
