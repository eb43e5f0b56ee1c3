// Settings files of the parameter tree: writing a save kind's settings
// through a temporary ".NEW" file and a ".bak" copy, loading a settings or
// preset text into the parameters, the processor's save, autosave and load
// operations and the hidden ".vn.gui_override" file.
#pragma once

#include <cstddef>

#include <cstdint>

namespace velorin {

class Model;
class ParSet;

constexpr const char* kGuiOverrideFileName = ".vn.gui_override";
constexpr int kGuiOverrideLineSize = 128;  // 127 characters per read
// The override file is read up to this many bytes (a line for every
// parameter id fits many times over); the rest is not read.
constexpr size_t kGuiOverrideMaxBytes = 1 << 20;

// Writes the settings of saveKind to path atomically and rescans the preset
// library unless noRescan. Cancels a pending autosave request first. False
// (and the previous file left in place) when the preset-load lock timed out,
// there was nothing to write or the file could not be written.
bool saveSettings(ParSet* parSet, const char* path, int saveKind, uint8_t option, bool noRescan,
                  int saveSlot);

// The processor's save of all settings (ID_SAVE_TOTALINI, no rescan).
bool saveProcessorSettings(Model* model, const char* path, uint8_t option);

// The export of all settings to a file the user names: the same save, but
// a tree with nothing registered still gives a file (with the sections
// that exist, none for an empty tree). False when the file cannot be
// written or the preset-load lock timed out.
bool exportProcessorSettings(Model* model, const char* path, uint8_t option);

// When the processor's settings-save-pending byte is set: clears it when
// clearPending (it is set again when the save fails) and saves to the
// processor's settings file. True when nothing was pending or the save
// succeeded.
bool autoSaveProcessorSettings(Model* model, bool clearPending);

// The processor's load of a settings file: optionally resets the
// ID_SAVE_AUDIOFM settings to copy 4 first, loads the file as
// ID_SAVE_TOTALINI, applies ".vn.gui_override" from the working directory
// (whatever the load gave) and mirrors the processor state. Returns the
// load's result (1 loaded, 0 failed).
int loadProcessorSettings(Model* model, const char* path, uint8_t option, bool resetFirst);

// Applies an override file: per line a decimal id, and "hide" and/or "block"
// anywhere in the line. Returns the number of lines applied, -1 when the
// file cannot be opened or is not a regular file (a FIFO or a device is
// never waited for or read).
int applyGuiOverrideFile(ParSet* parSet, const char* path);

}  // namespace velorin
