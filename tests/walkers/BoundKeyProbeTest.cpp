// The bound-key probe: every row of the parameter tree that a settings file
// names either stands for a field that the walkers copy both ways (a key
// read from a settings text reaches the field in the store walk, and a
// value in the field comes back into the row in the load walk), or it is on
// the one reviewed list of rows without a field (tests/data/unbound-keys.tsv),
// each with its kind and the reason its value does not belong in a block the
// processing reads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "WalkersTestSupport.h"
#include "model/ParameterIds.h"
#include "params/PBool.h"
#include "params/PEnum.h"
#include "params/PFloat.h"
#include "params/PInt.h"

namespace velorin {

namespace {

// The tree with every processor field the pages bind given storage, so that
// no located row is left without a place to write.
struct Probe {
    WalkedTree t;
    float floats[64] = {};
    uint8_t bytes[64] = {};
    int32_t ints[64] = {};
    Probe()
    {
        ProcessorFields& f = t.tree.sources.processor;
        f.preAmp = &floats[0];
        f.postAmp = &floats[1];
        f.clipperOn = &bytes[0];
        f.clipperDrive = &floats[2];
        floats[0] = floats[1] = 1.0f;
    }
    RowContext context(size_t i)
    {
        ParSet& s = t.parSet();
        const RowPosition& position = s.rowPositions[i];
        return RowContext{
            s, t.tree.sources, s.conditions, position.index, position.outerIndex, s.creationOrder[i]};
    }
};

bool keyed(Parameter* p)
{
    const char* key = p->settingsKey(0);
    return key != nullptr && key[0] != 0 && p->isSaved();
}

std::string nameOf(Parameter* p)
{
    const char* section = p->settingsSectionName();
    return std::string("[") + (section ? section : "") + "] " + p->settingsKey(0);
}

// A legal settings text for another value than the current one (empty when
// the row offers none): a switch flips, a list takes its next entry, a
// number moves by about a third of its range.
std::string otherValueText(Parameter* p, int step)
{
    if (auto* e = dynamic_cast<PEnum*>(p)) {
        const OptionList* list = e->optionList();
        if (list == nullptr || list->count() < 2) return "";
        const char* now = p->settingsValueText(0);
        int at = 0;
        for (int i = 0; i < list->count(); ++i)
            if (now != nullptr && std::string(list->item(i)->key()) == now) at = i;
        return list->item((at + step) % list->count())->key();
    }
    if (auto* b = dynamic_cast<PBool*>(p)) return b->numericValue() != 0.0 ? "0" : "1";
    if (auto* n = dynamic_cast<PInt*>(p)) {
        if (!n->hasLimits() || n->maximum64() <= n->minimum64()) return "";
        const int64_t span = n->maximum64() - n->minimum64();
        const int64_t now = static_cast<int64_t>(n->numericValue());
        int64_t v = n->minimum64() +
                    (now - n->minimum64() + std::max<int64_t>(1, span * step / 3)) % (span + 1);
        if (v == now) v = v == n->maximum64() ? n->minimum64() : v + 1;
        return std::to_string(v);
    }
    if (auto* f = dynamic_cast<PFloat*>(p)) {
        const double lo = f->minimum(), hi = f->maximum();
        if (!(hi > lo)) return "";
        const double now = f->numericValue();
        double v = lo + std::fmod(now - lo + (hi - lo) * 0.37 * step, hi - lo);
        if (std::fabs(v - now) < (hi - lo) * 1e-3) v = lo + (hi - lo) * 0.5;
        char text[40];
        std::snprintf(text, sizeof text, "%.6g", v);
        return text;
    }
    return "";
}

bool sameValue(double a, double b)
{
    return std::fabs(a - b) <= 1e-4 * std::max({1.0, std::fabs(a), std::fabs(b)});
}

struct Listed {
    std::string kind;
    std::string reason;
};

// The reviewed list: id name, kind, reason (tab separated; # comments).
std::map<std::string, Listed> reviewedList()
{
    std::map<std::string, Listed> list;
    std::ifstream in(std::string(VELORIN_TEST_DATA) + "/unbound-keys.tsv");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string id, kind, reason;
        std::getline(fields, id, '\t');
        std::getline(fields, kind, '\t');
        std::getline(fields, reason);
        list[id] = {kind, reason};
    }
    return list;
}

// The kinds a row without a field may have: its value lies outside the
// blocks the processing reads.
bool knownKind(const std::string& kind)
{
    static const char* const kKinds[] = {"display",    "status", "deprecated", "configuration", "action",
                                         "monitoring", "curve",  "rds",        "unread",        "pending"};
    for (const char* k : kKinds)
        if (kind == k) return true;
    return false;
}

}  // namespace

// Writing a row writes its field, and a settings load reads the field back.
TEST(BoundKeyProbe, EveryBoundRowCopiesItsFieldBothWays)
{
    Probe probe;
    ParSet& s = probe.t.parSet();
    probe.t.update();
    struct Written {
        size_t position;
        std::string text;
        double first;  // the value the row started with
    };
    std::vector<Written> written;
    for (size_t i = 0; i < s.creationOrder.size(); ++i) {
        Parameter* p = s.creationOrder[i];
        const Binding& b = probe.t.walkers.boundField(i);
        if (!keyed(p) || !isLocated(b) || fieldAddress(b, probe.context(i)) == nullptr) continue;
        // A list's entry count follows the entries the list holds.
        if (s.rowPositions[i].row->cls == RowClass::ListManager) continue;
        const double first = p->numericValue();
        const std::string text = otherValueText(p, 1);
        if (!text.empty() && p->setFromSettingsText(0, text.c_str())) written.push_back({i, text, first});
    }
    ASSERT_GT(written.size(), 3000u);
    // Rows that share one field (the AGC page's gate rows and the gate rows
    // of its second band: the type in use decides which one writes it, the
    // other shows it): the field holds one of their values.
    std::map<const void*, std::vector<size_t>> sharers;
    for (const Written& w : written)
        sharers[fieldAddress(probe.t.walkers.boundField(w.position), probe.context(w.position))].push_back(
            w.position);
    probe.t.walkers.storeParametersInSettings();
    std::vector<std::string> notWritten;
    for (const Written& w : written) {
        Parameter* p = s.creationOrder[w.position];
        const BoundValue v = readBinding(probe.t.walkers.boundField(w.position), probe.context(w.position));
        const std::vector<size_t>& same =
            sharers[fieldAddress(probe.t.walkers.boundField(w.position), probe.context(w.position))];
        bool heldByASharer = false;
        for (size_t other : same)
            heldByASharer = heldByASharer ||
                            (same.size() > 1 && sameValue(v.number, s.creationOrder[other]->numericValue()));
        if (!sameValue(v.number, p->numericValue()) && !heldByASharer)
            notWritten.push_back(nameOf(p) + "=" + w.text + ": field " + std::to_string(v.number) + ", row " +
                                 std::to_string(p->numericValue()));
    }
    for (const std::string& n : notWritten) ADD_FAILURE() << "the store walk leaves the field of " << n;

    // The fields take their first values again; the load walk brings them
    // back into the rows.
    std::vector<std::pair<size_t, double>> loaded;
    for (const Written& w : written) {
        BoundValue v;
        v.number = w.first;
        v.wide = static_cast<int64_t>(std::llround(w.first));
        if (writeBinding(probe.t.walkers.boundField(w.position), probe.context(w.position), v))
            loaded.emplace_back(w.position, w.first);
    }
    probe.t.walkers.setParametersFromSettings();
    size_t notLoaded = 0;
    for (const auto& [position, want] : loaded) {
        Parameter* p = s.creationOrder[position];
        if (!sameValue(p->numericValue(), want)) {
            ++notLoaded;
            ADD_FAILURE() << "the load walk does not take " << nameOf(p) << " from its field: " << want
                          << ", row " << p->numericValue();
        }
    }
    EXPECT_EQ(notLoaded, 0u);
}

// A row a settings file names without a field behind it is on the reviewed
// list with a kind whose effect lies outside the audio blocks.
TEST(BoundKeyProbe, EveryRowWithoutAFieldIsOnTheReviewedList)
{
    Probe probe;
    ParSet& s = probe.t.parSet();
    const std::map<std::string, Listed> list = reviewedList();
    ASSERT_FALSE(list.empty());
    std::map<std::string, int> kinds;
    for (size_t i = 0; i < s.creationOrder.size(); ++i) {
        Parameter* p = s.creationOrder[i];
        if (!keyed(p)) continue;
        const std::string id = parameterIdName(p->id);
        const bool located = isLocated(probe.t.walkers.boundField(i));
        const auto at = list.find(id);
        // A store rule of its own (a drive, a curve, a record) carries the
        // value where the processing reads it.
        if (located || probe.t.walkers.storedByRule(i)) {
            if (at != list.end())
                std::printf("note: %s is bound now; its line in unbound-keys.tsv can go\n", id.c_str());
            ++kinds[located ? "bound field" : "store rule"];
            continue;
        }
        if (at == list.end()) {
            ADD_FAILURE() << nameOf(p) << " (" << id << ") has no field and is not on the reviewed list";
            continue;
        }
        EXPECT_TRUE(knownKind(at->second.kind)) << id << ": " << at->second.kind;
        EXPECT_FALSE(at->second.reason.empty()) << id;
        ++kinds[at->second.kind];
    }
    for (const auto& [kind, count] : kinds)
        std::printf("rows without a field: %-14s %d\n", kind.c_str(), count);
}

}  // namespace velorin
