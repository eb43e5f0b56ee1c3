// A settings or preset text in memory: section name -> key -> value.
//
// Sections and keys are kept ordered by name (byte order, as memcmp compares),
// which is also the order in which formatSettingsText writes them. The tree
// owns its texts; it is filled by the settings reader, by the settings writer
// of the parameter tree, or by hand (the preset upload adds its information
// section), and emptied by eraseNodes().
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace velorin {

class SettingsTree {
public:
    // Key -> value of one section. std::less<> allows lookups by string_view.
    using Section = std::map<std::string, std::string, std::less<>>;
    // Section name -> section.
    using Sections = std::map<std::string, Section, std::less<>>;

    SettingsTree() = default;

    // The section of that name, created (empty, in name order) when the tree
    // has none; an existing section is returned unchanged.
    Section& createSectionNode(std::string_view name);

    // The section of that name, or null.
    Section* findSection(std::string_view name);
    const Section* findSection(std::string_view name) const;

    // The value of key in section, or null when either is missing.
    const std::string* findValue(std::string_view section, std::string_view key) const;

    // Sets key in section to value, creating the section and the key as needed.
    void setValue(std::string_view section, std::string_view key, std::string_view value);
    // Sets key in a section of a tree (createSectionNode's) to value, creating the key as needed.
    static void setValue(Section& section, std::string_view key, std::string_view value);

    // Removes one key; false when it was not there.
    bool eraseValue(std::string_view section, std::string_view key);
    // Removes one section with its keys; false when it was not there.
    bool eraseSection(std::string_view name);

    // Frees every section with its keys and values; the tree is empty afterwards.
    void eraseNodes();

    bool empty() const { return sections_.empty(); }
    size_t sectionCount() const { return sections_.size(); }
    // Number of key lines over all sections.
    size_t valueCount() const;

    // All sections in name order, for walking the tree.
    const Sections& sections() const { return sections_; }
    Sections& sections() { return sections_; }

    bool operator==(const SettingsTree& other) const = default;

private:
    Sections sections_;
};

}  // namespace velorin
