#include "walkers/WalkSections.h"

#include "chain/ProcessorSettings.h"
#include "model/HearSelection.h"
#include "pages/AudioPageRules.h"
#include "pages/PageRules.h"

namespace velorin {

namespace {

struct SectionSteps {
    SectionStep entry[4] = {};
    SectionStep exit[4] = {};
};

// The I/O section keeps whether the encoder runs for its later rows.
void clearScratch(WalkState& state)
{
    state.scratch = WalkScratch{};
}

RowContext sectionContext(WalkState& state)
{
    return RowContext{state.parSet, state.sources, state.parSet.conditions, -1, -1, nullptr};
}

// The repair section forms once whether a trained dehummer filter is usable.
void enterRepair(WalkState& state)
{
    clearScratch(state);
    state.scratch.flag[kScratchFilterReady] = dehummerTrainingData(sectionContext(state)) ? 1 : 0;
}

// The bass, highs and clipping section reads the Advanced Clipper switch at
// its entry: the final limiter and Simple Clipper rows follow the value from
// before this walk sets it.
void enterBassHighs(WalkState& state)
{
    clearScratch(state);
    const RowContext c = sectionContext(state);
    state.scratch.flag[kScratchLoudnessOn] = valueOf(c, PARAM_LoudnessOn) != 0.0 ? 1 : 0;
    state.scratch.flag[kScratchForceDeprecated] = state.showDeprecated ? 1 : 0;
}

constexpr SectionSteps kSectionSteps[kWalkSections] = {
    {},                                                                      // overview
    {},                                                                      // global
    {{clearScratch, clearScratch, clearScratch, clearScratch}, {}},          // I/O and codec
    {{enterRepair, enterRepair, enterRepair, enterRepair}, {}},              // repair
    {{clearScratch, clearScratch, clearScratch, clearScratch}, {}},          // processing
    {{enterBassHighs, enterBassHighs, enterBassHighs, enterBassHighs}, {}},  // bass, highs and clipping
    {},                                                                      // markers
    {{clearScratch, clearScratch, clearScratch, clearScratch}, {}},          // buttons
    {},                                                                      // other
};

}  // namespace

void enterSection(WalkState& state)
{
    if (state.section == WalkSection::Count) return;
    if (SectionStep step =
            kSectionSteps[static_cast<int>(state.section)].entry[static_cast<int>(state.walker)])
        step(state);
}

void leaveSection(WalkState& state)
{
    if (state.section == WalkSection::Count) return;
    if (SectionStep step =
            kSectionSteps[static_cast<int>(state.section)].exit[static_cast<int>(state.walker)])
        step(state);
}

void closeStoreWalk(ParameterWalkers& walkers, ParSet& parSet, const PageSources& sources)
{
    if (sources.settings == nullptr) return;
    if (updateHearSelection(sources.settings->hear) && parSet.busy == 0) walkers.setParametersFromSettings();
}

}  // namespace velorin
