// The model's notices for web clients: the message list (add or count a
// message), the periodic warning checks that show or hide the warning
// parameters of a client view, and the desktop autostart entry that follows
// the processor's autostart setting.
#pragma once

#include <cstdint>

namespace velorin {

class Model;

// Message list and the parameters the checks read (ids of the parameter
// tree).
constexpr int32_t kMessageListId = 11086;  // ID_QUANDOR_KOEK_ERRORS
constexpr int32_t kHearWarningId = 14616;  // ID_WARNMINI__HEAR

// Codes of the notices this program posts.
constexpr int32_t kDehummerNoticeCode = -3;
constexpr int32_t kNoiseGateNoticeCode = -4;
constexpr int32_t kLowInputNoticeCode = -5;

extern const char* const kDehummerNotice;
extern const char* const kNoiseGateNotice;
extern const char* const kLowInputNotice;

// Adds a message to the message list, or counts it again. Without the list
// parameter the message is dropped with a note on standard error.
void addErrorMessage(Model* model, const char* text, int32_t code);

// Runs the warning checks for one client view (0..11). What they need of the
// warning class (holding a change back, a warning's text, its "don't show"
// setting) they ask of the model's services.
void checkWarnings(Model* model, int view);

// Brings the autostart entry in line with the switch and delay: the first
// call after start only records them; later changes write or delete
// "<XDG_CONFIG_HOME>/autostart/<instance>.desktop". executable is the
// program the entry starts.
void updateAutostart(Model* model, bool enabled, float delaySeconds, const char* instanceName,
                     const char* executable);

}  // namespace velorin
