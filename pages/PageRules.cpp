#include "pages/PageRules.h"

#include <cmath>

#include "params/ValueParameter.h"

namespace velorin {

double parameterValue(const Parameter* p)
{
    return p != nullptr ? p->numericValue() : 0.0;
}

bool setParameterValue(Parameter* p, double value)
{
    if (auto* v = dynamic_cast<PBoolBase*>(p)) return v->setValue(value != 0.0);
    if (auto* v = dynamic_cast<PIntBase*>(p)) return v->setValue(static_cast<int64_t>(std::llround(value)));
    if (auto* v = dynamic_cast<PEnumBase*>(p)) return v->setValue(static_cast<int32_t>(std::lround(value)));
    if (auto* v = dynamic_cast<PFloatBase*>(p)) return v->setValue(static_cast<float>(value));
    return false;
}

double valueOf(const RowContext& context, int32_t id)
{
    return parameterValue(context.parSet.parameterById(id));
}

bool enabledAndOn(const RowContext& context, int32_t id)
{
    const Parameter* p = context.parSet.parameterById(id);
    return p != nullptr && p->enabled != 0 && parameterValue(p) != 0.0;
}

bool activeInAllViews(const RowContext& context, int32_t id)
{
    const Parameter* p = context.parSet.parameterById(id);
    return p != nullptr && p->isActiveInView(-1);
}

const char* textOf(const RowContext& context, int32_t id)
{
    const auto* p = dynamic_cast<const PTextBase*>(context.parSet.parameterById(id));
    return p != nullptr ? p->currentValue() : "";
}

bool standaloneOnly(const TreeConditions& c)
{
    return c.standalone != 0;
}
bool standardEditionOnly(const TreeConditions& c)
{
    return c.standardEdition != 0;
}
bool notWix(const TreeConditions& c)
{
    return c.wixEdition == 0;
}
bool vopOnly(const TreeConditions& c)
{
    return c.vopEdition != 0;
}
bool notVop(const TreeConditions& c)
{
    return c.vopEdition == 0;
}
bool fmModeOnly(const TreeConditions& c)
{
    return c.fmMode != 0;
}
bool notFmMode(const TreeConditions& c)
{
    return c.fmMode == 0;
}
bool codecOutputOnly(const TreeConditions& c)
{
    return c.codecOutput != 0;
}
bool codecOutputNotVop(const TreeConditions& c)
{
    return c.codecOutput != 0 && c.vopEdition == 0;
}

bool activeUnlessVop(const RowContext& c)
{
    return c.conditions.vopEdition == 0;
}
bool alwaysActive(const RowContext&)
{
    return true;
}
bool neverActive(const RowContext&)
{
    return false;
}
bool fmModeActive(const RowContext& c)
{
    return c.conditions.fmMode != 0;
}

}  // namespace velorin
