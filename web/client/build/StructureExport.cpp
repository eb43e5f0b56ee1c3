// Writes the browser client's structure file (SA.json) from the parameter
// tree the program builds with its default settings: the pages in creation
// order with their depth and parent, and per page the widgets it holds with
// their GUI class, caption, help text and, for sliders and option lists,
// what the client needs to draw and step them. Run at build time, so the
// file follows the tree.
//
// Usage: velorin_structure_export <output file>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "chain/ProcessorSettings.h"
#include "core/CpuFeatures.h"
#include "core/EditionMarkers.h"
#include "model/Model.h"
#include "model/ModelServices.h"
#include "model/ParSet.h"
#include "pages/HelpTexts.h"
#include "pages/PageBuilders.h"
#include "pages/PageSources.h"
#include "pages/options/OptionLists.h"
#include "params/PDialog.h"
#include "params/PEnum.h"
#include "params/PFloat.h"
#include "params/PHeading.h"
#include "params/PInt.h"

namespace velorin {
namespace {

class ExportServices : public ModelServices {
public:
    int sublevelLevel(const Parameter& page) override { return sublevelLevelOf(page); }
};

std::string quoted(const char* text)
{
    std::string out = "\"";
    for (const char* p = text != nullptr ? text : ""; *p != 0; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c < 0x20) {
            char code[8];
            std::snprintf(code, sizeof code, "\\u%04x", c);
            out += code;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
    return out;
}

std::string number(double x)
{
    if (!std::isfinite(x)) return "0";
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", x);
    return text;
}

std::string widgetEntry(Parameter& p)
{
    std::string e = "{\"id\":" + std::to_string(p.id) + ",\"w\":" + std::to_string(p.guiClass()) +
                    ",\"c\":" + quoted(p.caption());
    const char* help = helpText(p.id);
    if (help != nullptr && *help != 0) e += ",\"h\":" + quoted(help);
    if (auto* f = dynamic_cast<PFloat*>(&p)) {
        // The slider works in shown numbers, the ones a client writes: the
        // shown ends of the range (a level of 0 shows as minus infinity in
        // dB: the bottom then lies 140 below the top) and the step of the
        // shown resolution.
        double hi = f->shownNumber(f->maximum());
        double lo = f->shownNumber(f->minimum());
        if (!std::isfinite(hi)) hi = 0.0;
        if (!std::isfinite(lo)) lo = hi - 140.0;
        if (lo > hi) std::swap(lo, hi);
        const int places = f->decimals.mode == 0 ? f->decimals.decimals : 1;
        const double step = std::pow(10.0, -std::max(-6, std::min(places, 6)));
        e += ",\"min\":" + number(lo) + ",\"max\":" + number(hi) + ",\"st\":" + number(step);
    } else if (auto* i = dynamic_cast<PInt*>(&p); i != nullptr && i->hasLimits()) {
        e += ",\"min\":" + number(static_cast<double>(i->minimum64())) +
             ",\"max\":" + number(static_cast<double>(i->maximum64()));
    } else if (auto* en = dynamic_cast<PEnum*>(&p); en != nullptr && en->optionList() != nullptr) {
        const OptionList* list = en->optionList();
        e += ",\"o\":[";
        for (int k = 0; k < list->count(); ++k) {
            const OptionItem* item = list->item(k);
            if (k > 0) e += ",";
            e += "[" + std::to_string(item->value) + "," + quoted(item->text()) + "," +
                 (item->selectable ? "1" : "0") + "]";
        }
        e += "]";
    }
    return e + "}";
}

int run(const char* path)
{
    initOptionLists();
    initHelpTexts();
    if (processorCount <= 0) fillCpuChoices(4);
    ProcessorSettings* settings = ProcessorSettings::create();
    settings->setDefaults();
    Model model;
    model.setServices(std::make_unique<ExportServices>());
    model.standalone = 1;
    ConfigurationSettings configuration;
    uint8_t fmMode = 1, bypass = 0, allStereo = 1;
    int32_t webPort = 8080, scheduleActive = -1, laneCount = 1;
    AffinitySetting placement[kPlacementEntries];
    PageSources sources;
    sources.model = &model;
    sources.settings = settings;
    sources.configuration = &configuration;
    sources.processor.fmMode = &fmMode;
    sources.processor.bypass = &bypass;
    sources.processor.webPort = &webPort;
    sources.processor.scheduleActive = &scheduleActive;
    sources.processor.placement = placement;
    sources.processor.laneCount = &laneCount;
    sources.processor.allStereo = &allStereo;
    sources.versionText = "";
    auto* parSet = new ParSet(&model);
    model.attachParSet(parSet);
    initParSet(*parSet, sources);

    // Pages own what follows them up to the next page of the same or a
    // shallower level; the stack holds the open pages by level.
    std::string out = "{\"pages\":[";
    std::vector<std::pair<int, int>> open;  // {level, id}
    bool firstPage = true, firstWidget = true, inPage = false;
    uint64_t overviewMask = 0;  // while the overview page is open: its view mask
    for (Parameter* p : parSet->creationOrder) {
        if (p == nullptr || p->id < 0) continue;
        if (p->kind == TYPE_SUBLEVEL) {
            const int level = sublevelLevelOf(*p);
            while (!open.empty() && open.back().first >= level) open.pop_back();
            const int parent = open.empty() ? -1 : open.back().second;
            if (inPage) out += "]}";
            out += firstPage ? "\n" : ",\n";
            out += "{\"id\":" + std::to_string(p->id) + ",\"c\":" + quoted(p->caption()) +
                   ",\"l\":" + std::to_string(level) + ",\"p\":" + std::to_string(parent) + ",\"w\":[";
            open.emplace_back(level, p->id);
            firstPage = false;
            firstWidget = true;
            inPage = true;
            continue;
        }
        // The overview's displays come before the first page: their heading
        // opens a page of its own, which takes the rows of the overview's view.
        if (!inPage && p->id == ID_GLOBAL_OVERVIEW) {
            out += "\n{\"id\":" + std::to_string(p->id) + ",\"c\":" + quoted(p->caption()) +
                   ",\"l\":0,\"p\":-1,\"w\":[";
            overviewMask = p->viewMask;
            firstPage = false;
            firstWidget = true;
            inPage = true;
            continue;
        }
        if (!inPage) continue;
        if (overviewMask != 0 && open.empty() && (p->viewMask & overviewMask) == 0) continue;
        if (!firstWidget) out += ",";
        out += widgetEntry(*p);
        firstWidget = false;
    }
    if (inPage) out += "]}";
    out += "\n],\"main\":" + std::to_string(parSet->lastVisitedPage) + "}\n";

    FILE* f = std::fopen(path, "wb");
    if (f == nullptr || std::fwrite(out.data(), 1, out.size(), f) != out.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "Cannot write %s\n", path);
        return 1;
    }
    model.stop();
    ProcessorSettings::destroy(settings);
    return 0;
}

}  // namespace
}  // namespace velorin

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "Usage: %s <output file>\n", argv[0]);
        return 2;
    }
    return velorin::run(argv[1]);
}
