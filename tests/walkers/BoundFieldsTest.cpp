// Every field a parameter stands for belongs to that parameter alone: two
// rows bound to one field would overwrite each other's value in every store
// walk, and the later row would decide what the processor gets.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "WalkersTestSupport.h"
#include "model/ParameterIds.h"

namespace velorin {

namespace {

// Parameters that stand for one value on purpose: the dehummer's two
// training switches show the one training byte; the AGC page's wideband
// release gate and band 2's input gate on the AGC's "Bands" page are the main
// band's gate, written by one of them as the AGC type says.
bool sharedOnPurpose(int32_t a, int32_t b)
{
    const auto pair = [&](int32_t x, int32_t y) { return (a == x && b == y) || (a == y && b == x); };
    return pair(PARAM_analysis_collect_data, PARAM_analysis_collect_data_add) ||
           pair(PARAM_AGC2_gate_threshold_hard, PARAM_AGC2A_ADAPTIVE_gate_threshold_hard_band1) ||
           pair(PARAM_AGC2_gate, PARAM_AGC2A_ADAPTIVE_gate_threshold_soft_band1);
}

}  // namespace

TEST(BoundFields, NoTwoParametersShareAField)
{
    WalkedTree t;
    ParSet& s = t.parSet();
    float preAmp = 1.0f, postAmp = 1.0f, clipperDrive = 0.0f;
    uint8_t clipperOn = 0;
    ProcessorFields& f = t.tree.sources.processor;
    f.preAmp = &preAmp;
    f.postAmp = &postAmp;
    f.clipperOn = &clipperOn;
    f.clipperDrive = &clipperDrive;

    std::map<const void*, int32_t> owner;
    std::vector<std::string> shared;
    size_t located = 0;
    for (size_t i = 0; i < s.creationOrder.size(); ++i) {
        const Binding& b = t.walkers.boundField(i);
        if (!isLocated(b)) continue;
        const RowPosition& position = s.rowPositions[i];
        Parameter* p = s.creationOrder[i];
        const RowContext c{s, t.tree.sources, s.conditions, position.index, position.outerIndex, p};
        const void* address = fieldAddress(b, c);
        if (address == nullptr) continue;
        ++located;
        const auto [at, inserted] = owner.emplace(address, p->id);
        if (!inserted && !sharedOnPurpose(at->second, p->id))
            shared.push_back(std::string(parameterIdName(at->second)) + " and " + parameterIdName(p->id));
    }
    EXPECT_GT(located, 1500u);
    for (const std::string& pair : shared) ADD_FAILURE() << "one field for " << pair;
}

}  // namespace velorin
