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
    return strncmp(current, pending, kStagedNameLength) != 0;
}

void StagedName::commit()
{
    copyBounded(current, pending);
}

void StagedName::revert()
{
    copyBounded(pending, current);
}

void StagedName::set(const char* text)
{
    copyBounded(current, text);
    copyBounded(pending, text);
}

}  // namespace velorin
