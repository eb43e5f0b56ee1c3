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
    // The text (at most 32 characters) into the pending copy alone; null
    // counts as empty.
    void setPending(const char* text);

    const char* current() const { return current_; }
    const char* pending() const { return pending_; }
    // The current text as the settings row binds it: read and written in
    // place, 32 characters and the terminator.
    char (*currentField())[kStagedNameLength + 1] { return &current_; }

private:
    char current_[kStagedNameLength + 1] = {};
    char pending_[kStagedNameLength + 1] = {};
};

}  // namespace velorin
