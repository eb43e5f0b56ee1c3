#include "pages/options/OptionLists.h"

#include <clocale>
#include <cstdlib>
#include <new>

#include "pages/SettingsSections.h"
#include "pages/options/OptionTables.h"

namespace velorin {

namespace {

bool built = false;

OptionItem* buildOptions(const OptionListDefinition& definition)
{
    auto* items = static_cast<OptionItem*>(::operator new(sizeof(OptionItem) * definition.count));
    for (int position = 0; position < definition.count; ++position) {
        if (definition.rows) {
            const OptionRow& row = definition.rows[position];
            new (&items[position]) OptionItem(row.value, row.key, row.text, 0, true);
        } else {
            OptionFields fields;
            definition.rule(position, fields);
            new (&items[position]) OptionItem(fields.value, fields.key, fields.text, 0, true);
        }
    }
    return items;
}

// The arrays the lists were given, kept apart from the list objects: those
// are static objects of their own, which the exit may have destroyed
// before it runs the handler below.
struct BuiltArray {
    OptionItem* items;
    int count;
};
BuiltArray* builtArrays = nullptr;

// The arrays go in reverse building order, each from its last option to its
// first.
void destroyOptionLists()
{
    BuiltArray* arrays = builtArrays;
    builtArrays = nullptr;
    if (!arrays) return;
    for (int i = kOptionListDefinitionCount - 1; i >= 0; --i) {
        for (int position = arrays[i].count - 1; position >= 0; --position)
            arrays[i].items[position].~OptionItem();
        ::operator delete(arrays[i].items);
    }
    delete[] arrays;
}

}  // namespace

void initOptionLists()
{
    if (built) return;
    built = true;
    std::setlocale(LC_ALL, "en_US.UTF8");
    builtArrays = new BuiltArray[kOptionListDefinitionCount];
    for (int i = 0; i < kOptionListDefinitionCount; ++i) {
        const OptionListDefinition& definition = kOptionListDefinitions[i];
        builtArrays[i] = {buildOptions(definition), definition.count};
        definition.list->assign(builtArrays[i].items, definition.count);
    }
    std::atexit(destroyOptionLists);
    initSectionNames(settingsSections);
}

int staticOptionListCount()
{
    return kOptionListDefinitionCount;
}

NamedOptionList staticOptionList(int index)
{
    const OptionListDefinition& definition = kOptionListDefinitions[index];
    return {definition.name, definition.list};
}

}  // namespace velorin
