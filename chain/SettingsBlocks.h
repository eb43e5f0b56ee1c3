// The blocks of the processor's settings record that the chain binds its
// modules to. A block is named by its path in the record (see MemberPath):
// SettingsBlock<&ProcessorSettings::outputEmphasis>,
// SettingsBlock<&ProcessorSettings::stereo, 1>,
// SettingsBlock<&ProcessorSettings::bandpass, &BandpassSettings::filter, 0>.
// Each knows its block's type, so a module bound to a block of another type
// does not compile. Forming a path needs the record's definition
// (chain/ProcessorSettings.h).
#pragma once

#include <type_traits>

#include "chain/MemberPath.h"

namespace velorin {

struct ProcessorSettings;

template <auto... Path>
struct SettingsBlock {
    using Field = MemberPath<Path...>;
    static_assert(std::is_same_v<typename Field::Record, ProcessorSettings>,
                  "a settings block is a part of the ProcessorSettings record");
    using Type = typename Field::Type;

    // The block inside the record; null for a null record.
    static Type* in(ProcessorSettings* settings) { return settings ? &Field::in(*settings) : nullptr; }
};

}  // namespace velorin
