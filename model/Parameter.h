// Parameter: base class of every entry of the parameter tree (pages, headings,
// settings, displays, buttons, dialogs).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "model/ParameterKinds.h"
#include "model/ParameterOwner.h"

namespace velorin {

class ParSet;
class Model;
struct GuiStream;

constexpr int kViewCount = 12;    // client views 0..10 and the summary byte 11
constexpr int kClientViews = 11;  // views that have a byte of their own
constexpr int kSummaryIndex = 11;
constexpr int kCaptionSize = 192;  // 191 characters and the terminator
constexpr size_t kJsonReplyCapacity = 0x6000;

// The value copies of a value setting, numbered as the settings model
// addresses them. Reading one gives the default (Default, DefaultOnly), the
// value last loaded from a settings text (Stored), the builder's initial value
// (Reference, ReferenceIfDifferent) or the value in effect (Current). As the
// source of a reset they differ: Default makes the default the stored and the
// current value, DefaultOnly only the current one, Reference makes the
// reference value the stored and the current value, ReferenceIfDifferent
// does so only when the reference value differs from the default, and Stored
// returns the current value to the stored one.
enum class ValueCopy : int32_t {
    Default = 0,
    DefaultOnly = 1,
    Stored = 2,
    Reference = 3,
    ReferenceIfDifferent = 4,
    Current = 5,
};

// lastChangeKind: the copy a reset took the current value from, Stored also
// after a load from a settings text, and Current after a value was set.
constexpr ValueCopy kChangeKindValueSet = ValueCopy::Current;

// Names accepted for a settings section or key when reading.
struct LabelRecord {
    static constexpr int kNameSize = 101;
    char name[kNameSize];
    char alternativeName[kNameSize];
    int32_t count;

    bool matches(const char* text) const;
    // The name written: the alternative name when it is not empty, else the
    // name.
    const char* writeName() const;
};

// The record of no name (count 0, both names empty).
extern const LabelRecord kNoLabel;
// Same count and both names.
bool sameLabel(const LabelRecord& a, const LabelRecord& b);

// Clears the record; with a name copies it (at most 100 characters) and sets
// the count to 1, with an alternative name as well copies that and sets 2.
void makeLabelRecord(LabelRecord& record, const char* name, const char* alternativeName);

// A JSON reply being built for one client view.
struct JsonReply {
    char* buffer;                          // NUL-terminated
    size_t capacity = kJsonReplyCapacity;  // including the terminator
    int view = 0;
};

class CanvasSet;

// Result of client input of the binary widget protocol, with the request's
// canvas sizes that a graph display reads (null when there are none).
struct ClientInputResult {
    int consumedWords = 0;
    int changeReason = 0;
    CanvasSet* canvases = nullptr;
};

class Parameter {
public:
    Parameter(ParameterOwner* owner, uint64_t viewMask, int32_t id, int32_t kind, const char* captionText);
    Parameter(const Parameter&) = delete;
    Parameter& operator=(const Parameter&) = delete;

    // Slots 0 and 1.
    virtual ~Parameter();

    // ---- virtual operations, in slot order ----
    virtual void recomputeViewFlags();                          // 2
    virtual bool resetIfHidden();                               // 3
    virtual const char* caption() const;                        // 4
    virtual const char* displayText(int view, ValueCopy copy);  // 5
    virtual int handleClientCommand(const uint16_t* words, int wordCount, int view,
                                    ClientInputResult* result);  // 6
    virtual void writeGuiUpdate(GuiStream& stream);              // 7
    virtual void writeGuiStatic(GuiStream& stream);              // 8
    virtual int guiClass() const;                                // 9
    virtual void finishConstruction();                           // 10
    virtual size_t captionLength() const;                        // 11
    virtual Parameter* markRedraw(int view, int reason);         // 12
    virtual bool takeListChange(int view);                       // 13
    virtual bool hasListChange(int view) const;                  // 14
    // Slot 15 is an empty hook in every class and is left out.
    virtual void translateCaptions();                                        // 16
    virtual void writeCaptionTemplate(CaptionTemplate& tmpl);                // 17
    virtual bool resetsWithSaveKind() const;                                 // 18
    virtual bool mayRevertToStored() const;                                  // 19
    virtual Parameter* setSaveMode(int mode);                                // 20
    virtual bool resetTo(int view, ValueCopy copy, bool notify);             // 21
    virtual bool isUnchangedFrom(ValueCopy copy) const;                      // 22
    virtual bool loadsFromSettings(bool conditional) const;                  // 23
    virtual bool loadsFromSettingsInView(bool conditional, int view) const;  // 24
    virtual Parameter* setLoadsFromSettings(bool flag);                      // 25
    virtual Parameter* setLoadsFromSettingsConditional(bool flag);           // 26
    virtual bool isEditableInView(int view) const;                           // 27
    virtual Parameter* setEditable(bool flag);                               // 28
    virtual Parameter* markEditabilityChanged(int view);                     // 29
    virtual bool takeEditabilityChange(int view);                            // 30
    virtual const char* settingsSectionName() const;                         // 31
    virtual const LabelRecord* settingsSectionLabel() const;                 // 32
    virtual const LabelRecord* settingsKeyLabel(int entry) const;            // 33
    virtual int settingsEntryCount() const;                                  // 34
    virtual const char* settingsKey(int entry) const;                        // 35
    virtual bool isSaved() const;                                            // 36
    virtual bool isSavedInView(int view) const;                              // 37
    virtual Parameter* setSaved(bool flag);                                  // 38
    virtual const char* settingsValueText(int entry);                        // 39
    virtual bool setFromSettingsText(int entry, const char* text);           // 40
    virtual const char* valueText();                                         // 41
    virtual int valueCount() const;                                          // 42
    virtual const char* shortKey() const;                                    // 43
    virtual bool isOptionalInSave() const;                                   // 44
    virtual Parameter* setOptionalInSave(bool flag);                         // 45
    virtual float valueAsFloat() const;                                      // 46
    virtual bool setFromFloat(float x);                                      // 47
    virtual bool isAtDefault() const;                                        // 48
    virtual void writeJson(JsonReply& reply);                                // 49
    virtual void setFromClientText(int view, const char* text);              // 50
    virtual void pollSource();                                               // 51
    // The same for the view a widget request serves; displays that keep a
    // window per view poll that view's (the others poll their source).
    virtual void pollSourceForView(int view) { (void)view, pollSource(); }

    // ---- non-virtual operations ----
    // Display text of a value copy (view -1 = any view); same as slot 5.
    const char* valueText(int view, ValueCopy copy) { return displayText(view, copy); }
    // Admits the entry to settings files and texts (slot 38).
    Parameter* setStoredInSettings(bool flag) { return setSaved(flag); }
    // Input of the binary widget protocol (slot 6).
    int handleClientInput(const uint16_t* words, int wordCount, int view, ClientInputResult* result)
    {
        return handleClientCommand(words, wordCount, view, result);
    }

    Parameter* setActive(bool flag);
    Parameter* setViewMode(int mode);
    Parameter* setTranslatable(bool flag);
    Parameter* setActiveFollowsEnabled(bool flag);
    void setGuiOverride(bool available, bool changeable);
    void followBypass();
    Parameter* setEnabled(bool flag);
    Parameter* setDeprecated(bool deprecated, bool showAnyway);
    Parameter* markChanged(int view, int reason);
    Parameter* markAllChanged(int reason);
    uint8_t takeChangeFlag(int index);
    uint8_t takeStateChange(int index);
    uint8_t takeCaptionChange(int index);
    uint8_t takeRedraw(int index);

    // Web JSON "active": 0 unless active, then available when not deprecated,
    // or shown anyway, or enabled and not at its default.
    bool isActiveInView(int view) const;

    // Stores a 64-bit value as the stored copy of an integer or text entry;
    // nothing in the base.
    virtual void storeValue64(int64_t value);

    // The current value as a number (a switch 0 or 1, an integer, a list
    // index, a slider value); 0 for parameters that hold none.
    virtual double numericValue() const;

    // The English caption: the caption itself until a translation first
    // changed it, then the copy kept at that moment.
    const char* englishCaptionText() const { return englishCaption ? englishCaption.get() : captionText; }

    // ---- fields, in record order ----
    ParameterOwner* ownerParSet;
    Model* model;
    int32_t id;
    int32_t kind;
    uint64_t viewMask;
    uint8_t translatable = 1;
    uint8_t captionChanged[kViewCount] = {};
    uint8_t shownInView[kViewCount];
    uint8_t enabled = 1;
    uint8_t bypassState = 0;
    uint8_t followsBypass = 0;
    // The caption (at most kCaptionSize - 1 characters), in room of
    // captionRoom bytes: the owner's room of the built caption's length, or
    // this parameter's own (without an owner, or for a longer translation).
    char* captionText = nullptr;
    size_t captionRoom = 0;
    std::unique_ptr<char[]> ownCaption_;
    // Null while captionText is the English caption (every caption of a tree
    // without a language); kept when a translation first changes the caption,
    // so the thousands of parameters of a tree carry one caption, not two.
    std::unique_ptr<char[]> englishCaption;
    ValueCopy lastChangeKind = ValueCopy::Default;
    uint8_t valueChanged[kViewCount] = {};
    uint8_t stateChanged[kViewCount] = {};
    uint8_t redrawNeeded[kViewCount] = {};
    uint8_t deprecated = 0;
    uint8_t showDeprecated = 0;
    uint8_t active = 1;
    uint8_t activeFollowsEnabled = 0;
    int32_t viewMode = 0;
    uint8_t available = 1;
    uint8_t changeable = 1;

protected:
    // The display state that the web JSON "active" reports, for any view.
    bool displayState() const;
    bool viewAdmitted(int view) const;
};

// Sets bytes 0..10 of a flag group for view -1, byte v for a view 0..10,
// none for 11 or any other value.
void markViewFlags(uint8_t* group, int view);
// Reads and clears one byte of a flag group (index 0..11; 0 outside).
uint8_t takeViewFlag(uint8_t* group, int index);

}  // namespace velorin
