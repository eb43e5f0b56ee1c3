// The settings rows as a table for the settings sweep (scripts/settings_sweep.py):
// one line per key a settings file holds, tab separated:
//   section, key, class (bool, enum, int, float, text, other), minimum,
//   maximum, the option keys of a list (joined by U+001F), how the row
//   reaches the processing (field, rule or none), the parameter id.
// A curve gives one line per point (class curve, its range in dB), each
// point named as the settings file names it.
// Rows without a field are looked up in tests/data/unbound-keys.tsv by the
// script itself.
#include <cstdio>
#include <exception>
#include <string>

#include "params/PString.h"
#include "params/ValueParameter.h"
#include "walkers/WalkersTestSupport.h"

using namespace velorin;

namespace {

// A curve point's sweep range: the equaliser pages draw points within
// +-12 dB.
constexpr double kCurvePointRangeDb = 12.0;

int printRows()
{
    WalkedTree t;
    float floats[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    uint8_t clipperOn = 0;
    ProcessorFields& f = t.tree.sources.processor;
    f.preAmp = &floats[0];
    f.postAmp = &floats[1];
    f.clipperDrive = &floats[2];
    f.clipperOn = &clipperOn;
    ParSet& s = t.parSet();
    for (size_t i = 0; i < s.creationOrder.size(); ++i) {
        Parameter* p = s.creationOrder[i];
        const char* key = p->settingsKey(0);
        if (key == nullptr || key[0] == 0 || !p->isSaved()) continue;
        std::string cls = "other", options;
        double lo = 0.0, hi = 0.0;
        if (auto* e = dynamic_cast<PEnum*>(p)) {
            cls = "enum";
            if (const OptionList* list = e->optionList()) {
                for (int k = 0; k < list->count(); ++k) {
                    if (k > 0) options += '\x1f';
                    options += list->item(k)->key();
                }
            }
        } else if (dynamic_cast<PBool*>(p) != nullptr) {
            cls = "bool";
            hi = 1.0;
        } else if (auto* n = dynamic_cast<PInt*>(p)) {
            cls = "int";
            if (n->hasLimits()) {
                lo = static_cast<double>(n->minimum64());
                hi = static_cast<double>(n->maximum64());
            }
        } else if (auto* v = dynamic_cast<PFloat*>(p)) {
            cls = "float";
            lo = v->minimum();
            hi = v->maximum();
        } else if (dynamic_cast<PString*>(p) != nullptr) {
            cls = "text";
        } else if (dynamic_cast<PCurveBase*>(p) != nullptr) {
            cls = "curve";
            lo = -kCurvePointRangeDb;
            hi = kCurvePointRangeDb;
        }
        const char* reach = isLocated(t.walkers.boundField(i)) ? "field"
                            : t.walkers.storedByRule(i)        ? "rule"
                                                               : "none";
        const char* section = p->settingsSectionName();
        const int entries = cls == "curve" ? p->settingsEntryCount() : 1;
        for (int entry = 0; entry < entries; ++entry) {
            const char* name = entry == 0 ? key : p->settingsKey(entry);
            if (name == nullptr || name[0] == 0) continue;
            std::printf("%s\t%s\t%s\t%.9g\t%.9g\t%s\t%s\t%s\n", section ? section : "", name, cls.c_str(), lo,
                        hi, options.c_str(), reach, parameterIdName(p->id));
        }
    }
    return 0;
}

}  // namespace

int main()
{
    try {
        return printRows();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "settings_rows: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "settings_rows: unknown exception\n");
    }
    return 1;
}
