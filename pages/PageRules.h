// Named rules the page rows share: creation conditions over the tree's
// conditions, and active rules over other parameters read by id. A rule runs
// at its row when the tree is built (the start state) and again in the
// greying walker, so both read the same values the same way. A parameter
// that does not exist (a later page's) reads as 0 and as not enabled.
#pragma once

#include <cstdint>

#include "pages/PageRows.h"

namespace velorin {

// ---- values of other parameters ----

// The current value (slot 52 with 5) as a number; 0 for none or a text.
double parameterValue(const Parameter* parameter);
double valueOf(const RowContext& context, int32_t id);
// Sets a number through the parameter's value setter (slot 53): a switch,
// an integer, an enumeration or a float. False when nothing changed.
bool setParameterValue(Parameter* parameter, double value);
// Enabled byte set and value non-zero.
bool enabledAndOn(const RowContext& context, int32_t id);
// Parameter::isActiveInView with -1.
bool activeInAllViews(const RowContext& context, int32_t id);
// The current text of a text parameter; "" for none.
const char* textOf(const RowContext& context, int32_t id);

// ---- creation conditions ----

bool standaloneOnly(const TreeConditions& c);
bool standardEditionOnly(const TreeConditions& c);
bool notWix(const TreeConditions& c);
bool vopOnly(const TreeConditions& c);
bool notVop(const TreeConditions& c);
bool fmModeOnly(const TreeConditions& c);
bool notFmMode(const TreeConditions& c);
bool codecOutputOnly(const TreeConditions& c);
bool codecOutputNotVop(const TreeConditions& c);

// ---- active rules ----

bool activeUnlessVop(const RowContext& c);
bool alwaysActive(const RowContext& c);
bool neverActive(const RowContext& c);
// Active while the switch with this id is shown and on.
template <int32_t Id>
bool whileOn(const RowContext& c)
{
    return enabledAndOn(c, Id);
}
bool fmModeActive(const RowContext& c);

}  // namespace velorin
