// The actions the page builders attach: button actions, dialog answer
// actions (function(context, view)) and the entry callbacks of the list
// managers. A parameter that an action expects but that does not exist is
// skipped.
#pragma once

#include <cstddef>

#include "params/PListManager.h"

namespace velorin {

class ParSet;
struct PageSources;

// ---- buttons ----
void visitWebsiteAction(void* model, int view);
// The language template "Export.vnl" into the language folder (the fallback
// folder when that cannot be written). Context: the page sources.
void exportLanguageTemplate(void* sources, int view);
// The gain histograms of the four multiband containers. Context: the ParSet.
void resetMedianDisplays(void* parSet, int view);
// A new stream key from the password (Argon2i, random salt); an empty
// password is refused. The key goes into the settings and the active-key
// setting; the password is cleared. No event or log holds the key.
void deriveStreamKeyFromPassword(void* sources, int view);
// The new-key text becomes the active key when it is 32 hexadecimal
// characters (and the codec output accepts it).
void activateStreamKey(void* sources, int view);
void resetCodecMeasurements(void* codec, int view);
// Every preset's recent-use rank back to -1; the presets list resends.
void clearRecentPresets(void* model, int view);

// "Clear training data": the dehummer forgets its training (both
// instances, at their next block). Context: the page sources.
void clearDehummerTraining(void* sources, int view);
// "RESET COUNTERS": the RDS encoder's group counters to 0. Context: the
// page sources.
void resetRdsCounters(void* sources, int view);

// ---- dialog answers ----
void turnOffLegacyAgcBass(void* model, int view);
void updateLegacyClipperModes(void* model, int view);
void requestClose(void* model, int view);
// The band dialogs: default crossover frequencies of a module (0 Multiband
// Compressor 1, 2 Multiband Compressor 2, 3 Natural Dynamics, 4 Auto EQ,
// 5 Bass EQ), with (Yes) or without (No) the per-band settings.
void resetBandsMultiband1(void* parSet, int view);
void resetFrequenciesMultiband1(void* parSet, int view);
void resetBandsMultiband2(void* parSet, int view);
void resetFrequenciesMultiband2(void* parSet, int view);
void resetBandsAutoEq(void* parSet, int view);
void resetFrequenciesAutoEq(void* parSet, int view);
void resetBandsBassEq(void* parSet, int view);
void resetFrequenciesBassEq(void* parSet, int view);
void resetBandsNaturalDynamics(void* parSet, int view);
void resetFrequenciesNaturalDynamics(void* parSet, int view);

// ---- list managers ----
ListEntryCallbacks scheduleItemCallbacks();
ListEntryCallbacks codecDestinationCallbacks();

// Schedule item callbacks (exposed for tests).
void clearScheduleItem(ParameterOwner& owner, int view, int item);
void moveScheduleItem(ParameterOwner& owner, int from, int to);
void setScheduleItemPresent(ParameterOwner& owner, int item, bool present);
// EON item callbacks: an item's 13 parameters to their defaults, copied
// onto another item, active or greyed (with its enable switch).
void clearEonItem(ParameterOwner& owner, int view, int item);
void moveEonItem(ParameterOwner& owner, int from, int to);
void setEonItemPresent(ParameterOwner& owner, int item, bool present);
// Codec destination callbacks.
void clearCodecDestination(ParameterOwner& owner, int view, int n);
void moveCodecDestination(ParameterOwner& owner, int from, int to);
void setCodecDestinationPresent(ParameterOwner& owner, int n, bool present);
bool codecDestinationDeletable(ParameterOwner& owner, int n);

// The advanced URL a cleared destination gets.
constexpr const char* kDefaultRistUrl = "rist://127.0.0.1:8854";

// Whether a text is a stream key: exactly 32 hexadecimal characters.
bool isStreamKeyText(const char* text);

}  // namespace velorin
