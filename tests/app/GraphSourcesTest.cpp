// The graph displays of a built application are bound to the processor's
// objects: the RDS display to its generator, the RF display to the mask
// analyser of the display history, the MPX display to the composite ring.
#include <gtest/gtest.h>

#include <vector>

#include "app/Application.h"
#include "app/Processor.h"
#include "app/StaticSetup.h"
#include "dsp/DisplayHistory.h"
#include "fm/RdsGenerator.h"
#include "model/Model.h"
#include "model/ParSet.h"
#include "model/ParameterIds.h"
#include "params/GuiStream.h"
#include "params/PGraphDisplays.h"
#include "params/PObjectDisplays.h"

namespace velorin {

namespace {

TEST(GraphSources, DisplaysReachTheProcessorsObjects)
{
    initProcessing();
    Model* model = new Model();
    createApplication(model, ApplicationOptions());
    Processor* p = model->processor();
    ParSet* parSet = model->parSet();
    ASSERT_NE(parSet, nullptr);

    auto* rds = dynamic_cast<PRds*>(parSet->parameterById(OUTPUT_FM_RDS_BOTH));
    auto* rf = dynamic_cast<PRf*>(parSet->parameterById(OUTPUT_FM_RF));
    auto* mpx = dynamic_cast<PMpx*>(parSet->parameterById(OUTPUT_FM_MPX));
    ASSERT_NE(rds, nullptr);
    ASSERT_NE(rf, nullptr);
    ASSERT_NE(mpx, nullptr);
    EXPECT_EQ(rds->generator, p->rdsGenerator);
    EXPECT_NE(rds->generator, nullptr);
    EXPECT_EQ(rf->source, p->displayHistory->rfMask());
    EXPECT_EQ(mpx->firstRing, p->displayHistory->rings().compositeScopeRing);
    EXPECT_EQ(mpx->currentValue(), -8192.0f);

    // A full refresh sends the three texts on air, each as its length word
    // and its bytes.
    std::vector<uint16_t> words(4 * GuiStream::kMaxTextLength);
    GuiStream stream;
    stream.words = words.data();
    stream.capacity = words.size();
    stream.fullRefresh = 1;
    rds->pollSource();
    rds->writeGuiUpdate(stream);
    size_t at = 0;
    for (int text = 0; text < 3; ++text) {
        ASSERT_LT(at, stream.index);
        at += 1 + (words[at] + 1u) / 2u;
    }
    EXPECT_EQ(at, stream.index);

    model->stop();
    delete model;
    shutdownProcessing();
}

}  // namespace

}  // namespace velorin
