#include "pages/options/OptionLists.h"

#include <clocale>
#include <cstdlib>
#include <new>

#include "pages/SettingsSections.h"
#include "pages/options/OptionTables.h"

namespace velorin {

namespace {

bool built = false;

OptionItem* buildOptions(const OptionListSpec& spec) {
    auto* items = static_cast<OptionItem*>(::operator new(sizeof(OptionItem) * spec.count));
    for (int position = 0; position < spec.count; ++position) {
        if (spec.rows) {
            const OptionRow& row = spec.rows[position];
            new (&items[position]) OptionItem(row.value, row.key, row.text, 0, true);
        } else {
            OptionFields fields;
            spec.rule(position, fields);
            new (&items[position]) OptionItem(fields.value, fields.key, fields.text, 0, true);
        }
    }
    return items;
}

// The lists go in reverse building order, each from its last option to its
// first.
void destroyOptionLists() {
    for (int i = kOptionListSpecCount - 1; i >= 0; --i) {
        StaticOptionList& list = *kOptionListSpecs[i].list;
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
    for (int i = 0; i < kOptionListSpecCount; ++i) {
        const OptionListSpec& spec = kOptionListSpecs[i];
        spec.list->assign(buildOptions(spec), spec.count);
    }
    std::atexit(destroyOptionLists);
    initSectionNames(settingsSections);
}

int staticOptionListCount() { return kOptionListSpecCount; }

NamedOptionList staticOptionList(int index) {
    const OptionListSpec& spec = kOptionListSpecs[index];
    return {spec.name, spec.list};
}

}  // namespace velorin
