#include "pages/options/OptionLists.h"

#include <clocale>

#include "pages/SettingsSections.h"
#include "pages/options/OptionTables.h"

namespace velorin {

namespace {

bool built = false;

}  // namespace

void initOptionLists()
{
    if (built) return;
    built = true;
    std::setlocale(LC_ALL, "en_US.UTF8");
    initSectionNames(settingsSections);
}

int staticOptionListCount()
{
    return kStaticOptionListCount;
}

NamedOptionList staticOptionList(int index)
{
    return kStaticOptionLists[index];
}

}  // namespace velorin
