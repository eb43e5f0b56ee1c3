#include "params/PListManager.h"

#include <algorithm>
#include <cstdio>

#include "params/GuiStream.h"

namespace velorin {

PListManager::PListManager(ParameterOwner* owner, uint64_t viewMask, int32_t id, int fixed, int64_t minimum,
                           int64_t maximum, int64_t scaleValue, int64_t initialCount, const char* key,
                           const LabelRecord* section, const LabelRecord* label, const char* caption,
                           const ListEntryCallbacks& entryCallbacks)
    : PInt(owner, viewMask, id, TYPE_LISTMANAGER, minimum, maximum, scaleValue, initialCount, key, section,
           label, caption, "")
    , fixedEntries(fixed)
    , callbacks(entryCallbacks)
    , used_(static_cast<size_t>(std::max<int64_t>(maximum, 0)), 0)
    , present_(used_.size(), 0)
{
    for (int i = 0; i < fixedEntries && i < entryCount(); ++i) used_[static_cast<size_t>(i)] = 1;
    recountUsed();
    std::snprintf(addItemText, sizeof addItemText, "%s", "Add item");
}

void PListManager::entryPresent(int entry, bool present)
{
    present_[static_cast<size_t>(entry)] = present ? 1 : 0;
    if (callbacks.entryPresent != nullptr && ownerParSet != nullptr)
        callbacks.entryPresent(*ownerParSet, entry, present);
}

void PListManager::clearEntry(int view, int entry)
{
    if (callbacks.clearEntry != nullptr && ownerParSet != nullptr)
        callbacks.clearEntry(*ownerParSet, view, entry);
}

void PListManager::moveEntry(int from, int to)
{
    if (callbacks.moveEntry != nullptr && ownerParSet != nullptr) callbacks.moveEntry(*ownerParSet, from, to);
    // The used flag goes with the entry.
    used_[static_cast<size_t>(to)] = used_[static_cast<size_t>(from)];
}

void PListManager::recountUsed()
{
    usedCount_ = std::count(used_.begin(), used_.end(), static_cast<uint8_t>(1));
}

bool PListManager::isPresent(int entry) const
{
    if (entry < 0 || entry >= entryCount()) return false;
    if (contiguous_ != 0) return entry < count();
    return present_[static_cast<size_t>(entry)] != 0;
}

void PListManager::applyCount(int64_t k)
{
    int64_t extra = 0;
    for (int i = 0; i < entryCount(); ++i) {
        bool present = used_[static_cast<size_t>(i)] != 0;
        if (!present && usedCount_ + extra < k) {
            present = true;
            ++extra;
        }
        entryPresent(i, present);
    }
}

int64_t PListManager::applyClampedCount(int view, int64_t k)
{
    k = std::max(std::min<int64_t>(k, entryCount()), minimum64());
    if (contiguous_ == 0) {
        applyCount(k);
    } else {
        for (int i = 0; i < entryCount(); ++i) {
            if (i < k) {
                entryPresent(i, true);
            } else {
                clearEntry(view, i);
                entryPresent(i, false);
            }
        }
    }
    return k;
}

int64_t PListManager::boundByLabels(int64_t k) const
{
    if (lowLabel_.set) k = std::max(k, lowLabel_.threshold);
    if (highLabel_.set) k = std::min(k, highLabel_.threshold);
    return k;
}

bool PListManager::storeCount(int64_t k)
{
    k = boundByLabels(applyClampedCount(-1, k));
    if (k == count() || changeable == 0) return false;
    const bool before = displayState();
    storeValue(currentValue_, k);
    markValueChanged(before);
    return true;
}

bool PListManager::setValue(int64_t k)
{
    if (changeable == 0) return false;
    return storeCount(k);
}

void PListManager::notifyCountChanged(int view)
{
    if (ownerParSet == nullptr) return;
    if (linkedDialogId != -1) ownerParSet->showDialog(linkedDialogId, view, true);
    ownerParSet->requestUpdateAndSave();
}

bool PListManager::setCountFromView(int view, int64_t k)
{
    if (changeable == 0 || k < minimum64() || k > maximum64()) return false;
    k = boundByLabels(applyClampedCount(view, k));
    if (k == count()) return false;
    const bool before = displayState();
    storeValue(currentValue_, k);
    markValueChanged(before);
    notifyCountChanged(view);
    return true;
}

bool PListManager::setFromClient(int view, int64_t k)
{
    return setCountFromView(view, k);
}

void PListManager::compact(int view)
{
    contiguous_ = 1;
    const int64_t target = std::max(count(), minimum64());
    int w = 0;
    int64_t extra = 0;
    for (int j = 0; j < entryCount(); ++j) {
        if (used_[static_cast<size_t>(j)] != 0) {
            if (w < j) {
                moveEntry(j, w);
                entryPresent(w, true);
                clearEntry(view, j);
                used_[static_cast<size_t>(j)] = 0;
                entryPresent(j, false);
            }
            ++w;
        } else if (usedCount_ + extra < target) {
            entryPresent(j, true);
            ++w;
            ++extra;
        }
    }
    recountUsed();
    if (changeable == 0 || !storeCount(w)) markAllChanged(1);
}

void PListManager::markUsed(int entry)
{
    if (entry >= 0 && entry < entryCount()) {
        if (contiguous_ == 0) {
            if (used_[static_cast<size_t>(entry)] == 0) {
                used_[static_cast<size_t>(entry)] = 1;
                present_[static_cast<size_t>(entry)] = 1;
                ++usedCount_;
                if (changeable != 0) storeCount(std::max(usedCount_, count()));
            }
        } else if (entry >= count() && changeable != 0) {
            storeCount(entry + 1);
        }
    }
    markAllChanged(1);
}

bool PListManager::deletable(int view, int entry) const
{
    if (!isEditableInView(view) || count() <= minimum64() || entry < fixedEntries || !isPresent(entry))
        return false;
    if (callbacks.moveEntry == nullptr && entry != count() - 1) return false;
    if (callbacks.mayDelete != nullptr && ownerParSet != nullptr && !callbacks.mayDelete(*ownerParSet, entry))
        return false;
    return true;
}

int PListManager::handleClientCommand(const uint16_t* words, int wordCount, int view,
                                      ClientInputResult* result)
{
    (void)result;
    if (wordCount < 2) return 0;
    const int command = words[1];
    const int entry = wordCount >= 4 ? words[2] + 65536 * words[3] : (wordCount >= 3 ? words[2] : 0);
    const int64_t k = count();
    if (command == kCommandInsert) {
        if (isEditableInView(view) && k < entryCount() && entry >= 0 && entry <= k) {
            if (contiguous_ == 0) compact(view);
            for (int j = static_cast<int>(count()) - 1; j >= entry; --j) {
                moveEntry(j, j + 1);
                entryPresent(j + 1, true);
            }
            clearEntry(view, entry);
            used_[static_cast<size_t>(entry)] = 1;
            entryPresent(entry, true);
            recountUsed();
            setCountFromView(view, count() + 1);
        }
    } else if (command == kCommandDelete) {
        if (entry >= 0 && entry < entryCount() && deletable(view, entry)) {
            if (contiguous_ == 0) compact(view);
            const int last = static_cast<int>(count());
            for (int j = entry + 1; j < last; ++j) {
                moveEntry(j, j - 1);
                entryPresent(j - 1, true);
            }
            setCountFromView(view, count() - 1);
            const int freed = static_cast<int>(count());
            if (freed >= 0 && freed < entryCount()) {
                clearEntry(view, freed);
                used_[static_cast<size_t>(freed)] = 0;
                entryPresent(freed, false);
            }
            recountUsed();
        }
    }
    return 1;
}

void PListManager::writeGuiUpdate(GuiStream& stream)
{
    const int view = stream.view;
    const bool changed = view >= 0 && view < kViewCount && takeViewFlag(valueChanged, view) != 0;
    if (!changed && stream.fullRefresh == 0) return;
    stream.writeInt32(static_cast<int32_t>(count()));
    for (int base = 0; base < entryCount(); base += 16) {
        uint16_t deletableBits = 0;
        uint16_t absentBits = 0;
        for (int k = 0; k < 16 && base + k < entryCount(); ++k) {
            if (deletable(view, base + k)) deletableBits |= static_cast<uint16_t>(1u << k);
            if (!isPresent(base + k)) absentBits |= static_cast<uint16_t>(1u << k);
        }
        stream.writeWord(deletableBits);
        stream.writeWord(absentBits);
    }
}

void PListManager::writeGuiStatic(GuiStream& stream)
{
    stream.writeInt32(static_cast<int32_t>(minimum64()));
    stream.writeInt32(static_cast<int32_t>(maximum64()));
}

void PListManager::translateCaptions()
{
    PInt::translateCaptions();
    if (ownerParSet != nullptr && ownerParSet->translateText(addItemText, kCaptionSize, "Add item", true)) {
        for (uint8_t& flag : captionChanged) flag = 1;
    }
}

void PListManager::writeCaptionTemplate(CaptionTemplate& tmpl)
{
    PInt::writeCaptionTemplate(tmpl);
    if (ownerParSet != nullptr) ownerParSet->writeTranslationLine(tmpl, "Add item");
}

Parameter* PListManager::markEditabilityChanged(int view)
{
    markViewFlags(valueChanged, view);
    markViewFlags(editabilityChanged, view);
    editabilityChanged[kSummaryIndex] = 1;
    return this;
}

bool PListManager::resetTo(int view, ValueCopy copy, bool notify)
{
    contiguous_ = 0;
    if (changeable == 0 || saveMode == 0) return false;
    if (copy == ValueCopy::ReferenceIfDifferent && value(ValueCopy::Reference) == value(ValueCopy::Default))
        return false;
    if (copy == ValueCopy::Default || copy == ValueCopy::Reference ||
        copy == ValueCopy::ReferenceIfDifferent) {
        const int64_t source = value(copy == ValueCopy::Default ? ValueCopy::Default : ValueCopy::Reference);
        storeValue(storedValue_, source);
    }
    const int64_t next = copy == ValueCopy::DefaultOnly ? value(ValueCopy::Default)
                                                        : value(ValueCopy::Stored);
    const int64_t k = boundByLabels(applyClampedCount(-1, next));
    lastChangeKind = copy;
    if (k == count()) return false;
    const bool before = displayState();
    storeValue(currentValue_, k);
    markValueChanged(before);
    if (notify) notifyCountChanged(view);
    return notify;
}

void applyListManagerCounts(const std::vector<Parameter*>& creationOrder)
{
    for (Parameter* parameter : creationOrder) {
        if (parameter->kind != TYPE_LISTMANAGER) continue;
        auto* list = static_cast<PListManager*>(parameter);
        list->applyCount(list->count());
    }
}

}  // namespace velorin
