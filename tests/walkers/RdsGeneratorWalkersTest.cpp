// The signal pages hand the programme item number to the RDS generator once
// per change of its controls, -1 while it is off.
#include <gtest/gtest.h>

#include "WalkersTestSupport.h"
#include "fm/RdsGenerator.h"
#include "model/ParameterIds.h"
#include "pages/PageRules.h"

namespace velorin {

TEST(RdsGeneratorWalkers, ProgrammeItemNumberFollowsItsControls)
{
    WalkedTree t;
    RdsGenerator generator;
    generator.createEncoder();
    t.tree.sources.rdsGenerator = &generator;
    RdsSettingsCopy& copy = generator.settingsCopy();

    setParameterValue(t.byId(PARAM_FM_RDS_PIN_ON), 1);
    setParameterValue(t.byId(PARAM_FM_RDS_PIN_DAY), 15);
    setParameterValue(t.byId(PARAM_FM_RDS_PIN_HOUR), 10);
    setParameterValue(t.byId(PARAM_FM_RDS_PIN_MINUTE), 30);
    t.walkers.storeParametersInSettings();
    EXPECT_EQ(copy.pin, 31390);

    // Unchanged controls hand nothing over in later walks.
    copy.pin = 7;
    t.update();
    t.walkers.setParametersFromSettings();
    EXPECT_EQ(copy.pin, 7);

    // One changed control: the number is handed over by the next walk.
    setParameterValue(t.byId(PARAM_FM_RDS_PIN_HOUR), 11);
    t.walkers.updateVisibility();
    EXPECT_EQ(copy.pin, 15 * 2048 + 11 * 64 + 30);

    setParameterValue(t.byId(PARAM_FM_RDS_PIN_ON), 0);
    t.walkers.updateGreying(true);
    EXPECT_EQ(copy.pin, -1);
}

}  // namespace velorin
