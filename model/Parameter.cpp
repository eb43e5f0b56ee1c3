#include "model/Parameter.h"

#include <cstring>

namespace velorin {

namespace {

// Copies at most capacity - 1 characters and terminates.
void copyBounded(char* dest, size_t capacity, const char* text)
{
    if (capacity == 0) return;
    size_t n = text ? strnlen(text, capacity - 1) : 0;
    if (n) std::memcpy(dest, text, n);
    dest[n] = 0;
}

}  // namespace

// ---- helpers ----

void markViewFlags(uint8_t* group, int view)
{
    if (view == -1) {
        for (int v = 0; v < kClientViews; ++v) group[v] = 1;
    } else if (view >= 0 && view < kClientViews) {
        group[view] = 1;
    }
}

uint8_t takeViewFlag(uint8_t* group, int index)
{
    if (index < 0 || index >= kViewCount) return 0;
    uint8_t b = group[index];
    group[index] = 0;
    return b;
}

bool LabelRecord::matches(const char* text) const
{
    if (!text) return false;
    if (count >= 1 && std::strcmp(name, text) == 0) return true;
    if (count >= 2 && std::strcmp(alternativeName, text) == 0) return true;
    return false;
}

const char* LabelRecord::writeName() const
{
    if (count >= 2 && alternativeName[0] != '\0') return alternativeName;
    return name;
}

const LabelRecord kNoLabel{};

bool sameLabel(const LabelRecord& a, const LabelRecord& b)
{
    return a.count == b.count && std::strcmp(a.name, b.name) == 0 &&
           std::strcmp(a.alternativeName, b.alternativeName) == 0;
}

ParameterOwner::ParameterOwner() = default;
ParameterOwner::~ParameterOwner() = default;

const LabelRecord* ParameterOwner::keepSectionLabel(const LabelRecord& label)
{
    if (sameLabel(label, kNoLabel)) return &kNoLabel;
    if (!keptSectionLabels_.empty() && sameLabel(*keptSectionLabels_.back(), label))
        return keptSectionLabels_.back().get();
    keptSectionLabels_.push_back(std::make_unique<LabelRecord>(label));
    return keptSectionLabels_.back().get();
}

char* ParameterOwner::keepCaptionRoom(size_t size)
{
    if (size > kCaptionChunkBytes / 4) {
        captionChunks_.push_back(std::make_unique_for_overwrite<char[]>(size));
        return captionChunks_.back().get();
    }
    if (captionChunk_ == nullptr || kCaptionChunkBytes - captionChunkUsed_ < size) {
        captionChunks_.push_back(std::make_unique_for_overwrite<char[]>(kCaptionChunkBytes));
        captionChunk_ = captionChunks_.back().get();
        captionChunkUsed_ = 0;
    }
    char* room = captionChunk_ + captionChunkUsed_;
    captionChunkUsed_ += size;
    return room;
}

void makeLabelRecord(LabelRecord& record, const char* name, const char* alternativeName)
{
    std::memset(&record, 0, sizeof record);
    if (!name) return;
    copyBounded(record.name, LabelRecord::kNameSize, name);
    record.count = 1;
    if (alternativeName) {
        copyBounded(record.alternativeName, LabelRecord::kNameSize, alternativeName);
        record.count = 2;
    }
}

bool ParameterOwner::translateText(char* dest, size_t capacity, const char* english, bool translatable)
{
    (void)translatable;
    if (capacity == 0) return false;
    const char* src = english ? english : "";
    size_t n = strnlen(src, capacity - 1);
    bool changed = std::strncmp(dest, src, n) != 0 || dest[n] != 0;
    copyBounded(dest, capacity, src);
    return changed;
}

// ---- Parameter ----

Parameter::Parameter(ParameterOwner* owner, uint64_t mask, int32_t ident, int32_t kindNumber,
                     const char* text)
    : ownerParSet(owner)
    , model(owner ? owner->ownerModel() : nullptr)
    , id(ident)
    , kind(kindNumber)
    , viewMask(mask)
{
    for (int v = 0; v < kViewCount; ++v) shownInView[v] = 1;
    const size_t length = text ? strnlen(text, kCaptionSize - 1) : 0;
    captionRoom = length + 1;
    if (owner != nullptr) {
        captionText = owner->keepCaptionRoom(captionRoom);
    } else {
        ownCaption_ = std::make_unique_for_overwrite<char[]>(captionRoom);
        captionText = ownCaption_.get();
    }
    if (length) std::memcpy(captionText, text, length);
    captionText[length] = 0;
}

Parameter::~Parameter() = default;

bool Parameter::viewAdmitted(int view) const
{
    if (viewMode == 0) return true;
    if (viewMode == 1) return view == 0;
    return view != 0;
}

void Parameter::recomputeViewFlags()
{
    uint32_t low = static_cast<uint32_t>(viewMask);
    for (int v = 0; v < kViewCount; ++v) {
        uint32_t showMask = ownerParSet ? ownerParSet->viewShowMask(v) : 0xFFFFFFFFu;
        uint8_t shown = ((showMask & low) != 0 && viewAdmitted(v)) ? 1 : 0;
        if (shown != shownInView[v]) {
            shownInView[v] = shown;
            markRedraw(v, 0);
        }
    }
}

bool Parameter::resetIfHidden()
{
    return false;
}
const char* Parameter::caption() const
{
    return captionText;
}
const char* Parameter::displayText(int, ValueCopy)
{
    return "";
}
int Parameter::handleClientCommand(const uint16_t*, int, int, ClientInputResult*)
{
    return 0;
}
void Parameter::writeGuiUpdate(GuiStream&)
{}
void Parameter::writeGuiStatic(GuiStream&)
{}
int Parameter::guiClass() const
{
    return parameterGuiClass(kind);
}
void Parameter::finishConstruction()
{}
size_t Parameter::captionLength() const
{
    return strnlen(captionText, kCaptionSize);
}

Parameter* Parameter::markRedraw(int view, int reason)
{
    markViewFlags(redrawNeeded, view);
    redrawNeeded[kSummaryIndex] |= static_cast<uint8_t>(reason);
    return this;
}

bool Parameter::takeListChange(int)
{
    return false;
}
bool Parameter::hasListChange(int) const
{
    return false;
}

void Parameter::translateCaptions()
{
    if (!ownerParSet) return;
    // The owner translates into a full-size copy of the caption, which then
    // replaces the caption when it changed (in a room of full size when the
    // new text does not fit the caption's room).
    const size_t length = strnlen(captionText, kCaptionSize - 1);
    char caption[kCaptionSize];
    std::memcpy(caption, captionText, length);
    caption[length] = 0;
    const bool changed = ownerParSet->translateText(
        caption, kCaptionSize, englishCaption ? englishCaption.get() : captionText, translatable != 0);
    if (!changed) return;
    if (!englishCaption) {
        // The caption was still the English text: keep it, as it changes now.
        englishCaption = std::make_unique_for_overwrite<char[]>(length + 1);
        std::memcpy(englishCaption.get(), captionText, length + 1);
    }
    const size_t newLength = strnlen(caption, kCaptionSize - 1);
    if (newLength + 1 > captionRoom) {
        ownCaption_ = std::make_unique_for_overwrite<char[]>(kCaptionSize);
        captionText = ownCaption_.get();
        captionRoom = kCaptionSize;
    }
    std::memcpy(captionText, caption, newLength);
    captionText[newLength] = 0;
    for (int v = 0; v < kViewCount; ++v) captionChanged[v] = 1;
}

void Parameter::writeCaptionTemplate(CaptionTemplate& tmpl)
{
    if (translatable == 1 && ownerParSet) ownerParSet->writeTranslationLine(tmpl, englishCaptionText());
}

bool Parameter::resetsWithSaveKind() const
{
    return false;
}
bool Parameter::mayRevertToStored() const
{
    return false;
}
Parameter* Parameter::setSaveMode(int)
{
    return this;
}
bool Parameter::resetTo(int, ValueCopy, bool)
{
    return false;
}
bool Parameter::isUnchangedFrom(ValueCopy) const
{
    return true;
}
bool Parameter::loadsFromSettings(bool) const
{
    return false;
}
bool Parameter::loadsFromSettingsInView(bool, int) const
{
    return false;
}
Parameter* Parameter::setLoadsFromSettings(bool)
{
    return this;
}
Parameter* Parameter::setLoadsFromSettingsConditional(bool)
{
    return this;
}
bool Parameter::isEditableInView(int) const
{
    return false;
}
Parameter* Parameter::setEditable(bool)
{
    return this;
}
Parameter* Parameter::markEditabilityChanged(int)
{
    return this;
}
bool Parameter::takeEditabilityChange(int)
{
    return false;
}
const char* Parameter::settingsSectionName() const
{
    return "";
}
const LabelRecord* Parameter::settingsSectionLabel() const
{
    return nullptr;
}
const LabelRecord* Parameter::settingsKeyLabel(int) const
{
    return nullptr;
}
int Parameter::settingsEntryCount() const
{
    return 0;
}
const char* Parameter::settingsKey(int) const
{
    return "";
}
bool Parameter::isSaved() const
{
    return false;
}
bool Parameter::isSavedInView(int) const
{
    return false;
}
Parameter* Parameter::setSaved(bool)
{
    return this;
}
const char* Parameter::settingsValueText(int)
{
    return "";
}
bool Parameter::setFromSettingsText(int, const char*)
{
    return false;
}
const char* Parameter::valueText()
{
    return "";
}
int Parameter::valueCount() const
{
    return 0;
}
const char* Parameter::shortKey() const
{
    return "";
}
bool Parameter::isOptionalInSave() const
{
    return false;
}
Parameter* Parameter::setOptionalInSave(bool)
{
    return this;
}
float Parameter::valueAsFloat() const
{
    return 0.0f;
}
bool Parameter::setFromFloat(float)
{
    return false;
}
bool Parameter::isAtDefault() const
{
    return false;
}
void Parameter::writeJson(JsonReply&)
{}
void Parameter::setFromClientText(int, const char*)
{}
void Parameter::pollSource()
{}
void Parameter::storeValue64(int64_t)
{}
double Parameter::numericValue() const
{
    return 0.0;
}

// ---- state setters ----

bool Parameter::displayState() const
{
    if (active != 1) return false;
    if (deprecated == 0 || showDeprecated == 1 || (enabled == 1 && !isAtDefault())) return available != 0;
    return false;
}

bool Parameter::isActiveInView(int) const
{
    return displayState();
}

Parameter* Parameter::setActive(bool flag)
{
    uint8_t b = flag ? 1 : 0;
    if (b != active) {
        active = b;
        markRedraw(-1, 1);
    }
    return this;
}

Parameter* Parameter::setViewMode(int mode)
{
    if (mode != viewMode) {
        viewMode = mode;
        recomputeViewFlags();
    }
    return this;
}

Parameter* Parameter::setTranslatable(bool flag)
{
    uint8_t b = flag ? 1 : 0;
    if (b != translatable) {
        translatable = b;
        translateCaptions();
    }
    return this;
}

Parameter* Parameter::setActiveFollowsEnabled(bool flag)
{
    activeFollowsEnabled = flag ? 1 : 0;
    return this;
}

void Parameter::setGuiOverride(bool isAvailable, bool isChangeable)
{
    uint8_t a = isAvailable ? 1 : 0;
    uint8_t c = isChangeable ? 1 : 0;
    if (a != available) {
        available = a;
        markRedraw(-1, 1);
    }
    if (c != changeable) {
        changeable = c;
        markEditabilityChanged(-1);
    }
}

void Parameter::followBypass()
{
    followsBypass = 1;
    uint8_t sw = (ownerParSet && ownerParSet->processorBypassed()) ? 1 : 0;
    if (enabled == 0) {
        bypassState = sw;
        return;
    }
    uint8_t previous = bypassState;
    bypassState = sw;
    if (sw != previous) {
        for (int v = 0; v < kViewCount; ++v) stateChanged[v] = 1;
    }
}

Parameter* Parameter::setEnabled(bool flag)
{
    uint8_t e = flag ? 1 : 0;
    bool effectiveBefore = enabled && !(followsBypass && bypassState);
    bool displayBefore = displayState();
    bypassState = (ownerParSet && ownerParSet->processorBypassed()) ? 1 : 0;
    if (enabled == 0 && e == 0) return this;
    uint8_t activeBefore = active;
    bool enabledChanged = enabled != e;
    enabled = e;
    if (activeFollowsEnabled == 1 && enabledChanged) active = e;
    if (displayState() != displayBefore || active != activeBefore) markRedraw(-1, 1);
    bool effectiveAfter = e && !(followsBypass && bypassState);
    if (effectiveAfter != effectiveBefore) {
        for (int v = 0; v < kViewCount; ++v) stateChanged[v] = 1;
    }
    return this;
}

Parameter* Parameter::setDeprecated(bool isDeprecated, bool showAnyway)
{
    if (active == 0) {
        deprecated = isDeprecated ? 1 : 0;
        showDeprecated = showAnyway ? 1 : 0;
        return this;
    }
    bool before = displayState();
    deprecated = isDeprecated ? 1 : 0;
    showDeprecated = showAnyway ? 1 : 0;
    if (displayState() != before) markRedraw(-1, 1);
    return this;
}

Parameter* Parameter::markChanged(int view, int reason)
{
    markViewFlags(valueChanged, view);
    valueChanged[kSummaryIndex] |= static_cast<uint8_t>(reason);
    lastChangeKind = kChangeKindValueSet;
    return this;
}

Parameter* Parameter::markAllChanged(int reason)
{
    valueChanged[kSummaryIndex] |= static_cast<uint8_t>(reason);
    markViewFlags(valueChanged, -1);
    lastChangeKind = kChangeKindValueSet;
    return this;
}

uint8_t Parameter::takeChangeFlag(int index)
{
    return takeViewFlag(valueChanged, index);
}
uint8_t Parameter::takeStateChange(int index)
{
    return takeViewFlag(stateChanged, index);
}
uint8_t Parameter::takeCaptionChange(int index)
{
    return takeViewFlag(captionChanged, index);
}
uint8_t Parameter::takeRedraw(int index)
{
    return takeViewFlag(redrawNeeded, index);
}

}  // namespace velorin
