#include "walkers/WalkSections.h"

#include "chain/ProcessorSettings.h"
#include "model/HearSelection.h"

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

constexpr SectionSteps kSectionSteps[kWalkSections] = {
    {},                                                                    // overview
    {},                                                                    // global
    {{clearScratch, clearScratch, clearScratch, clearScratch}, {}},        // I/O and codec
    {},                                                                    // markers
    {{clearScratch, clearScratch, clearScratch, clearScratch}, {}},        // buttons
    {},                                                                    // other
};

}  // namespace

void enterSection(WalkState& state)
{
    if (state.section == WalkSection::Count) return;
    if (SectionStep step = kSectionSteps[static_cast<int>(state.section)].entry[static_cast<int>(state.walker)])
        step(state);
}

void leaveSection(WalkState& state)
{
    if (state.section == WalkSection::Count) return;
    if (SectionStep step = kSectionSteps[static_cast<int>(state.section)].exit[static_cast<int>(state.walker)])
        step(state);
}

void closeStoreWalk(ParameterWalkers& walkers, ParSet& parSet, const PageSources& sources)
{
    if (sources.settings == nullptr) return;
    if (updateHearSelection(sources.settings->hear) && parSet.busy == 0) walkers.setParametersFromSettings();
}

}  // namespace velorin
