// The builder engine: runs a row table in creation order and creates each
// parameter by the protocol every page follows: construct with the row's
// arguments, finish construction, register under the running counter,
// record the row and loop index, count, then apply the row's setters and
// its post-row action. Loops repeat their rows; sections switch the current
// section record; steps run their action.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "model/Parameter.h"
#include "pages/PageRows.h"
#include "params/FixedOptionList.h"
#include "params/OptionList.h"

namespace velorin {

// What the page builders keep with the tree: the option lists they build at
// start-up (enumerations point into them).
class PageState : public ParSetAttachment {
public:
    static constexpr int kInterfaceCapacity = 512;
    static constexpr int kResetCommandCapacity = 48;

    PageState();

    const OptionList* list(DynamicList which) const;

    OptionVectorList cpuPresets;
    OptionVectorList throughputCores;
    OptionVectorList latencyCores;
    OptionVectorList cpuCores;
    OptionVectorList languages;
    FixedOptionList networkInterfaces;
    FixedOptionList resetCommands;
    // The sources the tree was built with (the walkers use the same).
    const PageSources* sources = nullptr;
};

// The page state of a tree built by initParSet; null for another tree.
PageState* pageStateOf(ParSet& parSet);

class TreeBuilder {
public:
    TreeBuilder(ParSet& parSet, const PageSources& sources, LabelRecord& section, uint32_t& counter);

    // Runs every row of the table.
    void run(const RowTable& table);

    // The text of a row for a loop index (in one of the tree's rotating
    // buffers; null for no text).
    const char* rowText(const RowText& text, int32_t index);

private:
    void runRange(const ParameterRow* first, const ParameterRow* last, int32_t index, int32_t outer);
    void create(const ParameterRow& row, int32_t index, int32_t outer);
    Parameter* construct(const ParameterRow& row, const RowContext& context, int32_t id, const char* caption,
                         const LabelRecord& label, const char* key);
    // A meter's source: its meter history entry (per pass) when it names
    // one, else its display source.
    const void* meterSource(const MeterArgs& meter, DisplaySource source, int32_t entry, int32_t index) const;
    Parameter* constructGraph(const ParameterRow& row, const RowContext& context, int32_t id,
                              const char* caption, const LabelRecord& label, const char* key);
    void applySetters(const ParameterRow& row, const RowContext& context);
    const OptionList* optionList(const RowArgs& args) const;
    void* actionContext(ActionContext which) const;
    // A parameter of this tree, in the tree's own storage.
    template <class T, class... Args>
    T* make(Args&&... args)
    {
        return parSet_.makeParameter<T>(&parSet_, std::forward<Args>(args)...);
    }

    ParSet& parSet_;
    const PageSources& sources_;
    LabelRecord& section_;
    uint32_t& counter_;
};

// PBool/PEnum/PInt/PFloat initValue: the builder's default, the current
// value unchanged.
void initDefaultValue(Parameter* parameter, double value);

// The row matching a LoopBegin (the row after its LoopEnd), or last.
const ParameterRow* loopBodyEnd(const ParameterRow* begin, const ParameterRow* last);

// The recorded position of every parameter agrees with the tree: the same
// number of entries, each with a row whose id (for its loop index) and kind
// are the parameter's. Returns the creation index of the first disagreement,
// -1 when there is none.
int firstUnrecordedParameter(const ParSet& parSet);

}  // namespace velorin
