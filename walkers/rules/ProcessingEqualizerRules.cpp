// The parametric equalizers of the processing pages (the equalizer, the Low
// Level Boost and AGC side chains, the stereo reverb's post filter): one rule
// template, instantiated per equalizer from its row of kPeqLayouts.
#include <array>

#include "params/ValueParameter.h"
#include "walkers/rules/ProcessingTemplates.h"

namespace velorin {

namespace {

constexpr uint8_t kEveryWalker = kAllWalkers;

enum class PeqArray : uint8_t { Gain, Frequency, Q };

float* peqArray(PeqBandSettings* r, PeqArray array)
{
    return array == PeqArray::Gain ? r->gain : array == PeqArray::Frequency ? r->frequency : r->q;
}

template <PeqInstance Instance>
int32_t* modeAt(const RowContext& c)
{
    PeqBandSettings* r = peqLayout(Instance).record(c);
    return r != nullptr ? &r->enabled : nullptr;
}

template <PeqInstance Instance>
uint8_t* legacyAt(const RowContext& c)
{
    PeqBandSettings* r = peqLayout(Instance).record(c);
    return r != nullptr ? &r->shape : nullptr;
}

// Band p - 1 of the record for pass p of the six bands' loop.
template <PeqInstance Instance, PeqArray Array>
float* bandAt(const RowContext& c)
{
    PeqBandSettings* r = peqLayout(Instance).record(c);
    const int32_t band = peqBandOfPass(c.index);
    return r != nullptr && band >= 0 && band < 6 ? &peqArray(r, Array)[band] : nullptr;
}

// Elements 10 (low shelf), 11 (high shelf) and 12 (slope shelf).
template <PeqInstance Instance, PeqArray Array, int Element>
float* elementAt(const RowContext& c)
{
    PeqBandSettings* r = peqLayout(Instance).record(c);
    return r != nullptr ? &peqArray(r, Array)[Element] : nullptr;
}

// The slope shelf's slope has a field of its own.
template <PeqInstance Instance>
float* slopeAt(const RowContext& c)
{
    PeqBandSettings* r = peqLayout(Instance).record(c);
    return r != nullptr ? &r->extraShelfFactor : nullptr;
}

// The walkers' own copy for float rows (it takes the place of a row's own
// field, whatever that names).
template <auto Locate>
void loadFloat(const RowContext& c)
{
    if (float* f = Locate(c)) static_cast<PFloatBase*>(c.parameter)->setValue(*f);
}

template <auto Locate>
void storeFloat(const RowContext& c)
{
    if (float* f = Locate(c)) *f = static_cast<PFloatBase*>(c.parameter)->currentValue();
}

template <PeqInstance Instance>
void modeStep(const RowContext& c)
{
    peqModeStep(c, Instance);
}

template <PeqInstance Instance>
void lastStep(const RowContext& c)
{
    peqValueStep(c);
    peqLastStep(c, Instance);
}

template <PeqInstance Instance>
bool modeShown(const RowContext& c)
{
    return peqModeShown(c, Instance);
}

template <PeqInstance Instance>
bool parametric(const RowContext& c)
{
    return peqParametric(c, Instance);
}

template <PeqInstance Instance>
bool heading(const RowContext& c)
{
    return peqHeadingActive(c, Instance);
}

template <PeqInstance Instance>
bool bandShown(const RowContext& c)
{
    return peqBandShown(c, Instance, familyMemberId(peqLayout(Instance).gainId, peqBandOfPass(c.index)));
}

template <PeqInstance Instance, int32_t GainId>
bool shelfShown(const RowContext& c)
{
    return peqBandShown(c, Instance, GainId);
}

template <PeqInstance Instance, bool WithGain>
bool slopeShown(const RowContext& c)
{
    return peqSlopeShown(c, Instance, WithGain);
}

constexpr WalkerRules row(int32_t id, VisibilityRule shown, int32_t count = 1)
{
    WalkerRules r;
    r.id = id;
    r.count = count;
    r.visibility = shown;
    r.derive = peqValueStep;
    r.deriveWalkers = kEveryWalker;
    return r;
}

template <auto Locate>
constexpr WalkerRules floatRow(int32_t id, VisibilityRule shown, int32_t count = 1)
{
    WalkerRules r = row(id, shown, count);
    r.load = loadFloat<Locate>;
    r.store = storeFloat<Locate>;
    return r;
}

constexpr int kRowsPerEqualizer = 15;

template <PeqInstance I>
constexpr std::array<WalkerRules, kRowsPerEqualizer> equalizerRules()
{
    constexpr PeqLayout L = peqLayout(I);
    std::array<WalkerRules, kRowsPerEqualizer> rules{};
    WalkerRules mode = row(L.modeId, modeShown<I>);
    mode.bound = field<&modeAt<I>>();
    mode.derive = modeStep<I>;
    rules[0] = mode;
    if (L.legacyId != ID_NONE) {
        WalkerRules legacy = row(L.legacyId, parametric<I>);
        legacy.bound = field<&legacyAt<I>>();
        rules[1] = legacy;
    }
    WalkerRules head;
    head.id = L.headingId;
    head.visibility = parametric<I>;
    head.greying = heading<I>;
    rules[2] = head;
    rules[3] = floatRow<&bandAt<I, PeqArray::Gain>>(L.gainId, parametric<I>, 6);
    rules[4] = floatRow<&bandAt<I, PeqArray::Frequency>>(L.frequencyId, bandShown<I>, 6);
    rules[5] = floatRow<&bandAt<I, PeqArray::Q>>(L.qId, bandShown<I>, 6);
    rules[6] = floatRow<&elementAt<I, PeqArray::Gain, 10>>(L.lowShelf[0], parametric<I>);
    rules[7] = floatRow<&elementAt<I, PeqArray::Frequency, 10>>(L.lowShelf[1], shelfShown<I, L.lowShelf[0]>);
    rules[8] = floatRow<&elementAt<I, PeqArray::Q, 10>>(L.lowShelf[2], shelfShown<I, L.lowShelf[0]>);
    rules[9] = floatRow<&elementAt<I, PeqArray::Gain, 11>>(L.highShelf[0], parametric<I>);
    rules[10] = floatRow<&elementAt<I, PeqArray::Frequency, 11>>(L.highShelf[1], shelfShown<I, L.highShelf[0]>);
    rules[11] = floatRow<&elementAt<I, PeqArray::Q, 11>>(L.highShelf[2], shelfShown<I, L.highShelf[0]>);
    int last = 11;
    if (L.slope[0] != ID_NONE) {
        rules[12] = floatRow<&elementAt<I, PeqArray::Gain, 12>>(L.slope[0], slopeShown<I, false>);
        rules[13] = floatRow<&elementAt<I, PeqArray::Frequency, 12>>(L.slope[1], slopeShown<I, true>);
        rules[14] = floatRow<&slopeAt<I>>(L.slope[2], slopeShown<I, true>);
        last = 14;
    }
    rules[last].derive = lastStep<I>;
    return rules;
}

template <PeqInstance... Instances>
constexpr std::array<WalkerRules, kRowsPerEqualizer * sizeof...(Instances)> allEqualizerRules()
{
    std::array<WalkerRules, kRowsPerEqualizer * sizeof...(Instances)> all{};
    size_t at = 0;
    for (const auto& one : {equalizerRules<Instances>()...}) {
        for (const WalkerRules& r : one) all[at++] = r;
    }
    return all;
}

constexpr auto kEqualizerRules =
    allEqualizerRules<PeqInstance::Equalizer, PeqInstance::LowLevelBoost, PeqInstance::Agc, PeqInstance::Reverb>();

}  // namespace

WalkerRuleTable processingEqualizerWalkerRules()
{
    return {kEqualizerRules.data(), static_cast<int>(kEqualizerRules.size())};
}

}  // namespace velorin
