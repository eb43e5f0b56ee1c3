// A small parameter owner for tests: view masks, bypass switch and counters of
// what parameters asked of the model.
#pragma once

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "model/Parameter.h"
#include "model/ParameterOwner.h"

namespace velorin {

// The view mask of the tests' parameters: view mask bit 3 in the shown (low)
// and the editable (high) word; a TestTree shows and edits every bit.
constexpr uint64_t kMask = 0x800000008ull;

// How many client views a group of per-view flags has set.
inline int countViews(const uint8_t* group)
{
    int n = 0;
    for (int v = 0; v < kClientViews; ++v) n += group[v];
    return n;
}

class TestTree : public ParameterOwner {
public:
    struct DialogCall {
        int id;
        int view;
        bool shown;
    };

    TestTree()
    {
        for (int v = 0; v < 12; ++v) showMask[v] = editMask[v] = 0xFFFFFFFFu;
    }

    Model* ownerModel() override { return nullptr; }
    uint32_t viewShowMask(int view) const override { return showMask[view]; }
    uint32_t viewEditMask(int view) const override { return editMask[view]; }
    bool processorBypassed() const override { return bypass; }
    void markUpdatePending() override { ++updatePending; }
    void requestUpdateAndSave() override
    {
        ++updatePending;
        ++saveRequests;
    }
    void showDialog(int id, int view, bool shown) override { dialogs.push_back({id, view, shown}); }
    bool translateText(char* dest, size_t capacity, const char* english, bool translatable) override
    {
        auto it = translations.find(english);
        const char* text = (translatable && it != translations.end()) ? it->second.c_str() : english;
        bool changed = std::strncmp(dest, text, capacity) != 0;
        std::strncpy(dest, text, capacity - 1);
        dest[capacity - 1] = 0;
        return changed;
    }
    void writeTranslationLine(CaptionTemplate&, const char* english) override
    {
        templateLines.push_back(english);
    }
    void runResetAction(int value, int view) override { resetActions.push_back({value, view, true}); }
    const char* idName(int id) const override
    {
        static thread_local std::string name;
        name = "ID_" + std::to_string(id);
        return name.c_str();
    }

    uint32_t showMask[12];
    uint32_t editMask[12];
    bool bypass = false;
    int updatePending = 0;
    int saveRequests = 0;
    std::vector<DialogCall> dialogs;
    std::vector<DialogCall> resetActions;
    std::map<std::string, std::string> translations;
    std::vector<std::string> templateLines;
};

}  // namespace velorin
