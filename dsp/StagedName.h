// A short text with a current and a pending copy: settings change the
// pending text, and the owner commits or reverts it.
#pragma once

namespace velorin {

constexpr int kStagedNameLength = 32;

class StagedName {
public:
    StagedName() = default;
    virtual ~StagedName() = default;

    // True when the first 32 characters of the two texts differ.
    virtual bool isChanged() const;
    // Pending into current, at most 32 characters.
    virtual void commit();
    // Current into pending, at most 32 characters.
    virtual void revert();
    // The text (at most 32 characters) into both; null counts as empty.
    virtual void set(const char* text);

    char current[kStagedNameLength + 1] = {};
    char pending[kStagedNameLength + 1] = {};
};

}  // namespace velorin
