// The processor's display state: the display rings that the audio side fills
// and the web views read, per view how far the shown signal lags the
// processed one, the RF mask analyser and phase rotator of the displays, and
// the GUI preferences and warning switches that the settings bind to.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>

#include "dsp/DisplayRing.h"
#include "dsp/FftWorkMemory.h"
#include "dsp/StagedName.h"

namespace velorin {

class PhaseRotator;
class RfSpectrumMask;
struct PhaseRotatorSettings;
struct DisplayRecordRings;

// The "don't show again" switches, in member order.
enum WarningSwitch {
    kMultibandResetDontShow,
    kMultiband5ResetDontShow,
    kMultiband3MicResetDontShow,
    kNcmeResetDontShow,
    kNcmeBassResetDontShow,
    kNaturalDynamicsResetDontShow,
    kCloseDontShow,
    kCloseOrTray,
    kWarningExtremeDontShow,
    kWarningLegacyClipperDontShow,
    kLowLatencyQualityWarningDontShow,
    kFmQualityWarningDontShow,
    kBs412QualityWarningDontShow,
    kStereoRdsDontShow,
    kDeclipGuiSrateDontShow,
    kButterworthDeemphasisWarningDontShow,
    kPolarStereoWarningDontShow,
    kNoiseGateWarningDontShow,
    kAgcLevelWarningDontShow,
    kLowInputWarningDontShow,
    kBs412ActionWarningDontShow,
    kTooHighCpuWarningDontShow,
    kSchedulerDontShow,
    kControlKeyDontShow,
    kCorvex0DontShow,
    kBufferNormalFailedWarningDontShow,
    kBufferFmFailedWarningDontShow,
    kAutoDeprecatedDontShow,
    kPresetNotLoadedDontShow,
    kWarningSwitchCount
};

// Settings key and label text of a stored setting.
struct DisplaySettingText {
    const char* key;
    const char* label;
};

// Indexed by WarningSwitch.
extern const DisplaySettingText kWarningSwitchTexts[kWarningSwitchCount];

// The GUI preferences, in member order.
enum GuiPreference {
    kPrefFullScreen,
    kPrefLanguage,
    kPrefScopesHalfHeight,
    kPrefShowTooltips,
    kPrefCenterTexts,
    kPrefPostAmpLimit,
    kPrefAttackSpeedsLinked,
    kPrefDecaySpeedsLinked,
    kPrefTitleBarInfo,
    kGuiPreferenceCount
};

// Indexed by GuiPreference.
extern const DisplaySettingText kGuiPreferenceTexts[kGuiPreferenceCount];

constexpr int kDisplayRingArraySlots = 24;

// The warning switches (1 = don't show again) and the warning state, as the
// settings bind them.
struct DisplayWarnings {
    int32_t dontShow[kWarningSwitchCount] = {};
    int32_t warningState = 0;
};

// The GUI preferences, as the settings bind them.
struct GuiPreferences {
    uint8_t fullScreen = 0;
    int32_t language = 0;
    uint8_t scopesHalfHeight = 0;
    uint8_t showTooltips = 1;
    uint8_t centerTexts = 0;
    uint8_t postAmpLimit = 1;
    uint8_t attackSpeedsLinked = 0;
    uint8_t decaySpeedsLinked = 0;
    StagedName titleBarInfo;
};

// The display rings the history made, by the signal each shows (null where
// one could not be had).
struct DisplayRings {
    DisplayRing* inputRaw[2] = {};
    DisplayRing* inputA[2] = {};
    DisplayRing* inputB[2] = {};
    DisplayRing* entryTilt[4] = {};
    DisplayRing* inputScopeRing = nullptr;
    DisplayRing* compositeRing[2] = {};
    DisplayRing* inputViewRing[2] = {};
    DisplayRing* outputViewRing[2] = {};
    DisplayRing* compositeScopeRing = nullptr;
    DisplayRing* tiltOutputRing = nullptr;
    DisplayRing* tiltInputRing = nullptr;
    DisplayRing* frontEndRing = nullptr;
    DisplayRing* goniometerRings[3][2] = {};
    // Graph and phase-rotation displays; slots 6 to 9 stay empty.
    DisplayRing** ringArray = nullptr;
};

class DisplayHistory {
public:
    // records: the first of the processor's seven FftWorkMemory records
    // (record 4 serves the rings and the RF mask analyser, record 5 the first
    // goniometer); phaseSettings: the phase-rotation settings block.
    DisplayHistory(const FftWorkMemory* records, const PhaseRotatorSettings* phaseSettings);
    ~DisplayHistory();

    DisplayHistory(const DisplayHistory&) = delete;
    DisplayHistory& operator=(const DisplayHistory&) = delete;

    // After a block was appended to the rings: elapsed is the block's
    // duration at the I/O rate, in seconds.
    void publish(int32_t slot, float elapsedSeconds);
    // Before view v's parameters read the rings; also refreshes view v + 1.
    void fetch(int32_t view);
    // The same at a given time of the raw monotonic clock.
    void fetchAt(int32_t view, const struct timespec& now);
    void setRates(float outputRate, float inputRate, float processingRate, float compositeRate);

    // Calls f(ring) for every ring, in member order, then the used ringArray slots.
    template <class F>
    void forEachRing(F&& f) const;

    // The fourteen ring pointers of the display record, in its order.
    void copyRingLinks(DisplayRecordRings* links) const;

    // The catch-up value of a fetch for a backlog b, in seconds.
    static float catchUp(float backlog);

    // The rings, made once by the constructor.
    const DisplayRings& rings() const { return rings_; }
    PhaseRotator* phaseRotator() const { return phaseRotator_; }
    RfSpectrumMask* rfMask() const { return rfMask_; }
    // The warning switches and the GUI preferences that the settings bind.
    DisplayWarnings& warnings() { return warnings_; }
    const DisplayWarnings& warnings() const { return warnings_; }
    GuiPreferences& preferences() { return preferences_; }
    const GuiPreferences& preferences() const { return preferences_; }
    // How far view v's shown signal lags the processed one, in seconds.
    float backlog(int32_t view) const { return backlog_[view].load(std::memory_order_relaxed); }

private:
    DisplayWarnings warnings_;
    GuiPreferences preferences_;
    PhaseRotator* phaseRotator_ = nullptr;
    RfSpectrumMask* rfMask_ = nullptr;
    DisplayRings rings_;
    std::atomic<float> backlog_[kDisplayViews] = {};
    struct timespec lastFetchTime_[kDisplayViews] = {};
};

template <class F>
void DisplayHistory::forEachRing(F&& f) const
{
    DisplayRing* const members[] = {
        rings_.inputRaw[0],
        rings_.inputRaw[1],
        rings_.inputA[0],
        rings_.inputA[1],
        rings_.inputB[0],
        rings_.inputB[1],
        rings_.entryTilt[0],
        rings_.entryTilt[1],
        rings_.entryTilt[2],
        rings_.entryTilt[3],
        rings_.inputScopeRing,
        rings_.compositeRing[0],
        rings_.compositeRing[1],
        rings_.inputViewRing[0],
        rings_.inputViewRing[1],
        rings_.outputViewRing[0],
        rings_.outputViewRing[1],
        rings_.compositeScopeRing,
        rings_.tiltOutputRing,
        rings_.tiltInputRing,
        rings_.frontEndRing,
        rings_.goniometerRings[0][0],
        rings_.goniometerRings[0][1],
        rings_.goniometerRings[1][0],
        rings_.goniometerRings[1][1],
        rings_.goniometerRings[2][0],
        rings_.goniometerRings[2][1],
    };
    for (DisplayRing* ring : members) {
        if (ring) f(ring);
    }
    if (rings_.ringArray) {
        for (int i = 0; i < kDisplayRingArraySlots; ++i) {
            if (rings_.ringArray[i]) f(rings_.ringArray[i]);
        }
    }
}

}  // namespace velorin
