#include "settings/SettingsTree.h"

namespace velorin {

SettingsTree::Section& SettingsTree::createSectionNode(std::string_view name)
{
    auto it = sections_.find(name);
    if (it == sections_.end()) it = sections_.emplace(std::string(name), Section()).first;
    return it->second;
}

SettingsTree::Section* SettingsTree::findSection(std::string_view name)
{
    auto it = sections_.find(name);
    return it == sections_.end() ? nullptr : &it->second;
}

const SettingsTree::Section* SettingsTree::findSection(std::string_view name) const
{
    auto it = sections_.find(name);
    return it == sections_.end() ? nullptr : &it->second;
}

const std::string* SettingsTree::findValue(std::string_view section, std::string_view key) const
{
    const Section* s = findSection(section);
    if (!s) return nullptr;
    auto it = s->find(key);
    return it == s->end() ? nullptr : &it->second;
}

void SettingsTree::setValue(std::string_view section, std::string_view key, std::string_view value)
{
    setValue(createSectionNode(section), key, value);
}

void SettingsTree::setValue(Section& section, std::string_view key, std::string_view value)
{
    // One search: the key's place, used as the hint of a new key.
    auto it = section.lower_bound(key);
    if (it != section.end() && it->first == key)
        it->second.assign(value);
    else
        section.emplace_hint(it, std::string(key), std::string(value));
}

bool SettingsTree::eraseValue(std::string_view section, std::string_view key)
{
    Section* s = findSection(section);
    if (!s) return false;
    auto it = s->find(key);
    if (it == s->end()) return false;
    s->erase(it);
    return true;
}

bool SettingsTree::eraseSection(std::string_view name)
{
    auto it = sections_.find(name);
    if (it == sections_.end()) return false;
    sections_.erase(it);
    return true;
}

void SettingsTree::eraseNodes()
{
    sections_.clear();
}

size_t SettingsTree::valueCount() const
{
    size_t n = 0;
    for (const auto& s : sections_) n += s.second.size();
    return n;
}

}  // namespace velorin
