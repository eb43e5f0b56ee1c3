// Save kinds: the parts of the parameter tree that a settings file, a preset
// or a reset covers. A save kind is an ID_SAVE_ id or the id of a
// TYPE_SUBLEVEL page; ParSet::saveKindRange maps it to creation indexes.
#pragma once

#include <cstdint>

namespace velorin {

// Preset classes, whose active-preset markers a reset clears.
enum PresetClass : int {
    PRESET_CLASS_CONFIGURATION = 0,
    PRESET_CLASS_MICROPHONE = 1,
    PRESET_CLASS_REPAIR = 2,
    PRESET_CLASS_PROCESSING = 3,
    PRESET_CLASS_TRANSMITTER = 4,
};

// The save kind of a preset file's type number; -1 for none. Types of 10001
// and above are ids and stand for themselves.
int presetTypeToSaveKind(int type);

// The page whose kind a reset before a preset of that class uses
// (ID_SUBLEVEL_GLOBAL, _BIMP, _TOP1, _TOP2, _SIGNAL); -1 outside 0..4.
int presetClassSaveKind(int presetClass);

}  // namespace velorin
