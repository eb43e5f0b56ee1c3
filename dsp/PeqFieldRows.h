// Table rows of the band values of a parametric equaliser held in a
// settings block: a value of the band settings the equaliser follows
// (ParametricEq::bandSettings), reached from the block through the
// equaliser's member path. The equaliser reads its band values by its own
// rules (its curve follows them as they are), so a row gives the key and
// the control's range alone; no read cleans or copies the block through it.
#pragma once

#include <cstdint>
#include <type_traits>

#include "dsp/MemberPath.h"
#include "dsp/ParametricEq.h"
#include "dsp/SettingsFieldRows.h"

namespace velorin {

namespace peq_field_rows {

template <auto... Eq>
using BlockOf = typename MemberPath<Eq...>::Record;

// The value `Member` of the band settings (element `Band` of a value
// array; a scalar member with Band -1).
template <auto Member, int Band>
constexpr auto& valueOf(PeqBandSettings& bands)
{
    if constexpr (Band < 0)
        return bands.*Member;
    else
        return (bands.*Member)[Band];
}
template <auto Member, int Band>
constexpr const auto& valueOf(const PeqBandSettings& bands)
{
    if constexpr (Band < 0)
        return bands.*Member;
    else
        return (bands.*Member)[Band];
}

// The row's functions, for the equaliser at `Eq...` of the block.
template <auto Member, int Band, auto... Eq>
void assign(BlockOf<Eq...>& block, double v)
{
    PeqBandSettings* bands = MemberPath<Eq...>::in(block).bandSettings();
    if (bands != nullptr) field_rows::assignValue(valueOf<Member, Band>(*bands), v);
}
template <auto Member, int Band, auto... Eq>
double value(const BlockOf<Eq...>& block)
{
    const PeqBandSettings* bands = MemberPath<Eq...>::in(block).bandSettings();
    return bands != nullptr ? static_cast<double>(readField(valueOf<Member, Band>(*bands))) : 0.0;
}
template <auto Member, int Band, auto... Eq>
void clean(BlockOf<Eq...>&, const BlockOf<Eq...>&, double, double, bool)
{}
template <auto Member, int Band, auto... Eq>
void copy(BlockOf<Eq...>&, const BlockOf<Eq...>&)
{}

template <auto Member, int Band>
constexpr FieldKind kindOf()
{
    using T = std::remove_cvref_t<decltype(valueOf<Member, Band>(std::declval<PeqBandSettings&>()))>;
    return field_rows::kindOfType<T>();
}

template <auto Member, int Band, auto... Eq>
constexpr FieldRow<BlockOf<Eq...>> row(const char* key)
{
    FieldRow<BlockOf<Eq...>> r{key, &clean<Member, Band, Eq...>, 0.0, 0.0, &assign<Member, Band, Eq...>};
    r.value = &value<Member, Band, Eq...>;
    r.copy = &copy<Member, Band, Eq...>;
    r.kind = kindOf<Member, Band>();
    r.ranged = false;
    r.held = false;
    r.cleaned = false;
    return r;
}

}  // namespace peq_field_rows

// The row of band value `Member` (element `Band` of a value array; -1: a
// scalar member) of the equaliser at `Eq...`, with its control's range.
template <auto Member, int Band, auto... Eq>
constexpr FieldRow<peq_field_rows::BlockOf<Eq...>> peqValueRow(const char* key, double low, double high)
{
    FieldRow<peq_field_rows::BlockOf<Eq...>> r = peq_field_rows::row<Member, Band, Eq...>(key);
    r.ranged = true;
    r.low = low;
    r.high = high;
    return r.kept();
}

// The same for a switch or a choice (no range).
template <auto Member, auto... Eq>
constexpr FieldRow<peq_field_rows::BlockOf<Eq...>> peqChoiceRow(const char* key)
{
    return peq_field_rows::row<Member, -1, Eq...>(key);
}

// The band values with the ranges of their controls on every equaliser
// page: gains -12 .. 12 dB, frequencies 10 Hz .. 24 kHz, Q 0.125 .. 8, the
// slope shelf's steepness 3 .. 32 dB/oct.
template <int Band, auto... Eq>
constexpr FieldRow<peq_field_rows::BlockOf<Eq...>> peqGainValue(const char* key)
{
    return peqValueRow<&PeqBandSettings::gain, Band, Eq...>(key, -12, 12);
}
template <int Band, auto... Eq>
constexpr FieldRow<peq_field_rows::BlockOf<Eq...>> peqFrequencyValue(const char* key)
{
    return peqValueRow<&PeqBandSettings::frequency, Band, Eq...>(key, 10, 24000);
}
template <int Band, auto... Eq>
constexpr FieldRow<peq_field_rows::BlockOf<Eq...>> peqQValue(const char* key)
{
    return peqValueRow<&PeqBandSettings::q, Band, Eq...>(key, 0.125, 8);
}
template <auto... Eq>
constexpr FieldRow<peq_field_rows::BlockOf<Eq...>> peqSlopeValue(const char* key)
{
    return peqValueRow<&PeqBandSettings::extraShelfFactor, -1, Eq...>(key, 3, 32);
}

}  // namespace velorin
