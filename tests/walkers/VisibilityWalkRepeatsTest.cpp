// The visibility and load walks repeat the deprecation and greying steps of
// the store walk at the same rows, so a page shown after a client's change
// or a settings load never keeps a stale greyed or deprecated mark.
#include <gtest/gtest.h>

#include "WalkersTestSupport.h"
#include "model/ParameterIds.h"
#include "pages/PageRules.h"

namespace velorin {

TEST(VisibilityWalkRepeats, DeprecationAndGreyingFollowInEveryWalk)
{
    WalkedTree t;
    Parameter* legacyMode = t.byId(PARAM_bs412_legacy_mode);
    Parameter* multiply = t.byId(PARAM_BASSTARDIZER_multiply_effect);
    Parameter* showDeprecated = t.byId(PARAM_Force_show_deprecated_settings);
    ASSERT_TRUE(legacyMode != nullptr && multiply != nullptr && showDeprecated != nullptr);
    setParameterValue(t.byId(PARAM_BASSTARDIZER_on), 0);

    for (const char* walk : {"visibility", "load"}) {
        SCOPED_TRACE(walk);
        // Marks a walk must correct: a deprecated setting shown as current,
        // and an active control (the bass boost's, while the legacy mode is
        // off) shown greyed.
        legacyMode->setDeprecated(false, false);
        multiply->setActive(false);
        if (walk[0] == 'v')
            t.walkers.updateVisibility();
        else
            t.walkers.setParametersFromSettings();
        EXPECT_EQ(legacyMode->deprecated, 1);
        EXPECT_EQ(multiply->active, 1);
    }

    // With deprecated settings shown the mark is cleared by the same walks.
    setParameterValue(showDeprecated, 1);
    t.walkers.updateVisibility();
    EXPECT_EQ(legacyMode->deprecated, 0);
    setParameterValue(t.byId(PARAM_BASSTARDIZER_on), 1);
    t.walkers.updateVisibility();
    EXPECT_EQ(multiply->active, 0);
}

}  // namespace velorin
