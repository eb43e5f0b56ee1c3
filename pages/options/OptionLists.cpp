#include "pages/options/OptionLists.h"

#include <clocale>
#include <cstdlib>
#include <new>

#include "pages/SettingsSections.h"
#include "pages/options/OptionTables.h"

namespace velorin {

namespace {

bool built = false;

OptionItem* buildOptions(const OptionListDefinition& definition) {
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

// The lists go in reverse building order, each from its last option to its
// first.
void destroyOptionLists() {
    for (int i = kOptionListDefinitionCount - 1; i >= 0; --i) {
        StaticOptionList& list = *kOptionListDefinitions[i].list;
        for (int position = list.count() - 1; position >= 0; --position) list.mutableItem(position)->~OptionItem();
        ::operator delete(list.count() > 0 ? list.mutableItem(0) : nullptr);
        list.assign(nullptr, 0);
    }
}

}  // namespace

void initOptionLists() {
    if (built) return;
    built = true;
    std::setlocale(LC_ALL, "en_US.UTF8");
    for (int i = 0; i < kOptionListDefinitionCount; ++i) {
        const OptionListDefinition& definition = kOptionListDefinitions[i];
        definition.list->assign(buildOptions(definition), definition.count);
    }
    std::atexit(destroyOptionLists);
    initSectionNames(settingsSections);
}

int staticOptionListCount() { return kOptionListDefinitionCount; }

NamedOptionList staticOptionList(int index) {
    const OptionListDefinition& definition = kOptionListDefinitions[index];
    return {definition.name, definition.list};
}

}  // namespace velorin
