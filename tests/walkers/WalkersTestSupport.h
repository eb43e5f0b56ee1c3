// A whole tree with its walkers and a recording codec output, and seeded
// random values for the value rows.
#pragma once

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "pages/TreeTestSupport.h"
#include "params/PBool.h"
#include "params/PEnum.h"
#include "params/PFloat.h"
#include "params/PInt.h"
#include "walkers/ParameterWalkers.h"

namespace velorin {

// Records what the walkers ask of the codec output.
class RecordingCodec final : public CodecOutputHooks {
public:
    void randomizeFrameCounter() override { ++randomized; }
    bool bitRates(double* average, double* total) override
    {
        *average = averageRate;
        *total = totalRate;
        return measured;
    }
    void resetMeasurements() override { ++resets; }
    void applySettings(const char*) override {}
    bool validateAndSetStreamKey(const char* key) override
    {
        keys.emplace_back(key);
        return true;
    }
    void resetDestination(int) override {}
    void copyDestination(int, int) override {}
    void postEvent(int, const char*) override {}
    CodecOutputStatus status() const override { return shown; }

    int randomized = 0;
    int resets = 0;
    bool measured = false;
    double averageRate = -1.0;
    double totalRate = -1.0;
    std::vector<std::string> keys;
    CodecOutputStatus shown;
};

struct WalkedTree {
    explicit WalkedTree(const TreeOptions& options = {}) : tree(options), walkers(*tree.parSet)
    {
        tree.sources.codec = &codec;
    }
    ParSet& parSet() { return *tree.parSet; }
    Parameter* byId(int32_t id) { return tree.byId(id); }
    // The model's update: greying, store, visibility.
    void update()
    {
        walkers.updateGreying(false);
        walkers.storeParametersInSettings();
        walkers.updateVisibility();
    }

    BuiltTree tree;
    RecordingCodec codec;
    ParameterWalkers walkers;
};

// The bound field's storage in this tree; null where the tree leaves it
// out (a test tree leaves some processor fields and the display history
// out).
inline const void* fieldAddress(const Binding& b, const RowContext& c)
{
    return boundAddress(b, c);
}

// Values, enabled and active bytes of every parameter.
struct Snapshot {
    std::vector<std::string> values;
    std::vector<uint8_t> enabled;
    std::vector<uint8_t> active;
    bool operator==(const Snapshot&) const = default;
};

inline Snapshot snapshotOf(ParSet& parSet)
{
    Snapshot s;
    for (Parameter* p : parSet.creationOrder) {
        s.values.emplace_back(
            p->valueText(-1, ValueCopy::Current) != nullptr ? p->valueText(-1, ValueCopy::Current) : "");
        s.enabled.push_back(p->enabled);
        s.active.push_back(p->active);
    }
    return s;
}

// A seeded random settings text for a value parameter inside its limits;
// empty when the parameter has no such value.
inline std::string randomValueText(Parameter* p, std::mt19937& random)
{
    if (auto* e = dynamic_cast<PEnum*>(p)) {
        const OptionList* list = e->optionList();
        if (list == nullptr || list->count() == 0) return "";
        return list->item(static_cast<int>(random() % static_cast<unsigned>(list->count())))->key();
    }
    if (dynamic_cast<PBool*>(p) != nullptr) return std::to_string(random() % 2);
    if (auto* n = dynamic_cast<PInt*>(p); n != nullptr && n->hasLimits()) {
        const int64_t span = n->maximum64() - n->minimum64();
        return std::to_string(n->minimum64() +
                              static_cast<int64_t>(random() % static_cast<uint64_t>(span + 1)));
    }
    if (auto* f = dynamic_cast<PFloat*>(p)) {
        std::uniform_real_distribution<float> in(f->minimum(), f->maximum());
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.9g", in(random));
        return buffer;
    }
    return "";
}

// A row of a band family to set to a value, or whose shown or active state
// a case expects (band -1: the parameter itself; a band counts from 0).
struct RowValue {
    int32_t firstId;
    int32_t band;
    double value;
};
struct RowState {
    int32_t firstId;
    int32_t band;
    bool expected;
};
inline int32_t bandMemberId(int32_t firstId, int32_t band)
{
    return band < 0 ? firstId : familyMemberId(firstId, band);
}

}  // namespace velorin
