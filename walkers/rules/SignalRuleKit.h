// What the walker rules of the broadcasting pages share.
#pragma once

#include "chain/HearSettings.h"
#include "chain/ProcessorSettings.h"
#include <algorithm>
#include <cmath>
#include <cstring>

#include "fm/RdsEncoder.h"
#include "fm/RdsGenerator.h"
#include "pages/AudioPageRules.h"
#include "pages/PageRules.h"
#include "params/PString.h"
#include "walkers/ParameterWalkers.h"

namespace velorin::signal_rules {

inline bool on(const RowContext& c, int32_t id) { return enabledAndOn(c, id); }

constexpr WalkerRules withAction(WalkerRules r, RowAction action, uint8_t walkers)
{
    r.derive = action;
    r.deriveWalkers = walkers;
    return r;
}

inline bool shown(const RowContext& c, int32_t id)
{
    const Parameter* p = c.parSet.parameterById(id);
    return p != nullptr && p->enabled != 0;
}

inline bool loudnessOn(const RowContext& c) { return on(c, PARAM_LoudnessOn); }
inline bool hardLimitOn(const RowContext& c) { return on(c, PARAM_HardLimit); }
inline bool fmOn(const RowContext& c) { return on(c, PARAM_FM_Enabled); }
inline bool amOn(const RowContext& c) { return on(c, PARAM_AM_Enabled); }
inline bool rdsOn(const RowContext& c) { return on(c, PARAM_FM_RdsEncoder); }
// The instance offers the FM and AM transmitter outputs at all.
inline bool transmitterOutput(const RowContext& c) { return c.conditions.fmMode != 0; }
inline bool hearAndDifference(const RowContext& c) { return valueOf(c, PARAM_GUI_enable_hear_and_difference) != 0.0; }
inline bool compositeOn(const RowContext& c) { return on(c, PARAM_composite_clipper_on); }

// A switch that is either hidden or off.
template <int32_t Id>
bool hiddenOrOff(const RowContext& c)
{
    return !shown(c, Id) || valueOf(c, Id) == 0.0;
}

// ---- the RDS data rows and the generator ----
//
// The store walk compares each row with the generator's settings copy and
// hands a changed value to the copy and the encoder; equal values cause no
// call. The load walk shows the copy. Rows of a numbered family (AF
// entries, EON items) use their loop index.

inline RdsGenerator* generatorOf(const RowContext& c) { return c.sources.rdsGenerator; }
inline RdsEncoder* encoderOf(const RowContext& c)
{
    RdsGenerator* g = generatorOf(c);
    return g != nullptr ? g->encoder() : nullptr;
}
inline int32_t rowInt(const RowContext& c) { return static_cast<int32_t>(std::lround(parameterValue(c.parameter))); }

// A number of the copy: its getter and the setter that takes a changed one
// (copy and encoder).
struct RdsNumber {
    double (*get)(const RdsGenerator&, int32_t index);
    void (*set)(RdsGenerator&, RdsEncoder&, int32_t index, const RowContext& c);
};

template <const RdsNumber& N>
void storeRdsNumber(const RowContext& c)
{
    RdsGenerator* g = generatorOf(c);
    RdsEncoder* e = encoderOf(c);
    if (g == nullptr || e == nullptr) return;
    if (N.get(*g, c.index) != static_cast<double>(rowInt(c))) N.set(*g, *e, c.index, c);
}

template <const RdsNumber& N>
void loadRdsNumber(const RowContext& c)
{
    if (RdsGenerator* g = generatorOf(c)) setParameterValue(c.parameter, N.get(*g, c.index));
}

inline RdsSettingsCopy& copyOf(RdsGenerator& g) { return g.settingsCopy(); }

// ---- current RDS data ----

// The AF method of the settings: 0 method A, 1 method B, 2 method B with
// several lists.
inline double afMethod(const RowContext& c) { return valueOf(c, PARAM_FM_RDS_AFAB); }
template <int Method>
bool rdsAndMethod(const RowContext& c)
{
    return rdsOn(c) && afMethod(c) == Method;
}

constexpr WalkerRules shownAndGreyed(int32_t id, VisibilityRule shownRule, GreyingRule activeRule, int32_t count = 1)
{
    WalkerRules r = shownWhen(id, shownRule, count);
    r.greying = activeRule;
    return r;
}

}  // namespace velorin::signal_rules
