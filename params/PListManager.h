// PListManager (kind 25): an integer setting whose value is the number of
// entries in use of a list whose entries are groups of ordinary parameters
// elsewhere in the tree. It decides which entries are present as the count
// changes, keeps a used flag per entry and carries out a client's insert and
// delete commands through callbacks into the owner of the list.
#pragma once

#include <vector>

#include "params/PInt.h"

namespace velorin {

struct GuiStream;

// The owner's operations on one entry of the list.
struct ListEntryCallbacks {
    // The entry's parameters to their empty state.
    void (*clearEntry)(ParameterOwner& owner, int view, int entry) = nullptr;
    // Copies entry from onto entry to; null: only the last present entry can
    // be deleted and nothing is ever moved.
    void (*moveEntry)(ParameterOwner& owner, int from, int to) = nullptr;
    // The entry's parameters active or greyed.
    void (*entryPresent)(ParameterOwner& owner, int entry, bool present) = nullptr;
    // Whether the entry may be deleted; null: always.
    bool (*mayDelete)(ParameterOwner& owner, int entry) = nullptr;
};

class PListManager : public PInt {
public:
    static constexpr int kCommandInsert = 2;
    static constexpr int kCommandDelete = 1;

    // maximum is also the number of entries; the first fixedEntries are
    // always used.
    PListManager(ParameterOwner* owner, uint64_t viewMask, int32_t id, int fixedEntries, int64_t minimum,
                 int64_t maximum, int64_t scale, int64_t initialCount, const char* key,
                 const LabelRecord* section, const LabelRecord* label, const char* caption,
                 const ListEntryCallbacks& callbacks);

    // ---- slots ----
    int handleClientCommand(const uint16_t* words, int wordCount, int view,
                            ClientInputResult* result) override;
    void writeGuiUpdate(GuiStream& stream) override;
    void writeGuiStatic(GuiStream& stream) override;
    void translateCaptions() override;
    void writeCaptionTemplate(CaptionTemplate& tmpl) override;
    Parameter* markEditabilityChanged(int view) override;
    bool resetTo(int view, ValueCopy copy, bool notify) override;
    bool setValue(int64_t count) override;
    bool setFromClient(int view, int64_t count) override;

    // ---- list operations ----
    // Flag mode: the used entries and the first count - used ones that are
    // not used are present; every entry hears its state.
    void applyCount(int64_t count);
    // Clamps to [minimum, entries] and applies in either mode; returns the
    // clamped count.
    int64_t applyClampedCount(int view, int64_t count);
    // Applies, bounds by the labels, stores and notifies; false when nothing
    // was stored.
    bool storeCount(int64_t count);
    bool setCount(int64_t count) { return setValue(count); }
    // A client's count: refused outside [minimum, maximum].
    bool setCountFromView(int view, int64_t count);
    // Contiguous mode: the used entries (with their used flags) move down
    // over the gaps.
    void compact(int view);
    // An entry that the settings show to be in use.
    void markUsed(int entry);

    int entryCount() const { return static_cast<int>(used_.size()); }
    bool isUsed(int entry) const { return entry >= 0 && entry < entryCount() && used_[entry] != 0; }
    bool isPresent(int entry) const;
    bool contiguousMode() const { return contiguous_ != 0; }
    int64_t usedCount() const { return usedCount_; }
    int64_t count() const { return currentValue(); }
    // Whether a client may delete the entry in the view.
    bool deletable(int view, int entry) const;

    int32_t fixedEntries;
    ListEntryCallbacks callbacks;
    int32_t linkedDialogId = -1;
    char addItemText[kCaptionSize] = {};

private:
    void entryPresent(int entry, bool present);
    void clearEntry(int view, int entry);
    void moveEntry(int from, int to);
    int64_t boundByLabels(int64_t count) const;
    void notifyCountChanged(int view);
    void recountUsed();

    std::vector<uint8_t> used_;
    std::vector<uint8_t> present_;
    int64_t usedCount_ = 0;
    uint8_t contiguous_ = 0;
};

// applyCount with the stored count on every list manager of the tree, in
// creation order (after the tree is built).
void applyListManagerCounts(const std::vector<Parameter*>& creationOrder);

}  // namespace velorin
