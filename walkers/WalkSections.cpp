#include "walkers/WalkSections.h"

#include "chain/ProcessorSettings.h"
#include "model/HearSelection.h"
#include "modules/spectral/DehummerSettings.h"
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

// The dehummer's answers into its block, once the dehummer has taken the
// block's last clear request and load (until then the block keeps what the
// button or the load set): whether its data is ready and fits the format,
// and a training that stopped by itself ends the block's training switch.
void carryDehummerAnswers(const PageSources& sources)
{
    const DehummerStatus* answers = sources.dehummerStatusRecord;
    if (answers == nullptr || sources.settings == nullptr) return;
    DehummerSettings& block = sources.settings->dehummer1;
    if (readField(answers->clearTaken) != readField(block.clearRequest[0]) ||
        readField(answers->loadTaken) != readField(block.externalData[0]))
        return;
    const uint8_t ready = readField(answers->dataReady);
    const uint8_t valid = readField(answers->valid);
    if (readField(block.dataReady) != ready) publishField(block.dataReady, ready);
    if (readField(block.instance[0].valid) != valid) publishField(block.instance[0].valid, valid);
    if (readField(answers->trainingEnded) != 0 && readField(block.collect) != 0)
        publishField(block.collect, uint8_t{0});
}

// The repair section takes the dehummer's answers and forms once whether a
// trained dehummer filter is usable.
void enterRepair(WalkState& state)
{
    clearScratch(state);
    carryDehummerAnswers(state.sources);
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
