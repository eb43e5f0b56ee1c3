#include "dsp/StagedName.h"

#include <cstring>

namespace velorin {

namespace {

void copyBounded(char* dest, const char* source)
{
    const size_t n = source ? strnlen(source, kStagedNameLength) : 0;
    if (n) memmove(dest, source, n);
    dest[n] = '\0';
}

}  // namespace

bool StagedName::isChanged() const
{
    return strncmp(current_, pending_, kStagedNameLength) != 0;
}

void StagedName::commit()
{
    copyBounded(current_, pending_);
}

void StagedName::revert()
{
    copyBounded(pending_, current_);
}

void StagedName::set(const char* text)
{
    copyBounded(current_, text);
    copyBounded(pending_, text);
}

void StagedName::setPending(const char* text)
{
    copyBounded(pending_, text);
}

}  // namespace velorin
