// The tree of settings pages (the SUBLEVEL sections of the parameter tree),
// which clients use to choose what a preset load or save covers, and which
// tells which pages a preset holds.
//
// Each node has, per client view (0..11) and state set (0, 1), a state code:
//   0  not selected
//   1  partly selected: some of the pages below are selected, not all
//   2  selected
//   3  selected together with every page below it
// Codes 2 and 3 count as selected. Every record starts at 2. The load, save
// and reset code of the model reads state set 0.
//
// A group page that holds settings of its own and also has sub-pages gets an
// other-settings node as its first child: id = page id + 15066, the same page
// and group name; it stands for the page's own settings. Presets record per
// group page whether they hold its settings ("Contains <group> settings", for
// an other-settings node "Contains other <group> settings"); a page without a
// group name goes with the nearest group page above it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velorin {

class Parameter;
class PresetEntry;
class SettingsTree;

enum SublevelState : uint16_t {
    kSublevelOff = 0,
    kSublevelPartly = 1,
    kSublevelOn = 2,
    kSublevelAllOn = 3,
};

// Appends 16-bit words to a caller's array; words past the capacity are
// dropped and counted as overflow.
struct WordWriter {
    uint16_t* words = nullptr;
    size_t capacity = 0;
    size_t position = 0;
    bool overflow = false;

    void put(uint16_t word)
    {
        if (position < capacity)
            words[position++] = word;
        else
            overflow = true;
    }
};

// Packs 4-bit groups into words, four to a word, the first group in the
// lowest four bits. close() writes a partly filled last word.
struct NibblePacker {
    WordWriter& out;
    uint16_t current = 0;
    int count = 0;

    explicit NibblePacker(WordWriter& writer) : out(writer) {}
    void put(unsigned nibble);
    void close();
};

class SublevelNode {
public:
    static constexpr int kViews = 12;
    static constexpr int kStateSets = 2;
    static constexpr int32_t kIdCount = 15066;

    SublevelNode(Parameter* page, int32_t id, int level, const char* groupName, bool hidden);
    // Frees the child nodes.
    ~SublevelNode();

    SublevelNode(const SublevelNode&) = delete;
    SublevelNode& operator=(const SublevelNode&) = delete;

    bool isOtherNode() const { return id >= kIdCount; }
    // The page id (an other-settings node's id reduced by 15066).
    int32_t pageId() const { return id >= kIdCount ? id % kIdCount : id; }
    bool hasGroupName() const { return groupName && groupName[0]; }

    uint16_t state(int view, int stateSet) const;
    void setState(int view, int stateSet, uint16_t code);
    static bool isSelectedCode(uint16_t code) { return code == kSublevelOn || code == kSublevelAllOn; }

    // Sets the holds-settings flag when a child (after its own subtree) holds
    // settings and is not hidden; returns the flag.
    bool markFromChildren();
    // The first node, depth first in pre-order, whose page id equals id (ids
    // above 15065 count modulo 15066); null for none.
    SublevelNode* findById(int32_t id);
    // Appends the subtree: id low 16 bits, id >> 16 (arithmetic), child
    // count, then each child the same way.
    void serialize(WordWriter& out) const;
    // Searches the subtree for the node whose id equals id exactly; when
    // found sets *unselected (state of the view in state set 0, or 1 for any
    // non-zero set, is neither 2 nor 3) and answers true. False, *unselected
    // untouched, when no node matches.
    bool testUnselected(int view, int32_t id, int stateSet, bool* unselected) const;
    // As testUnselected; with redirect, a visited node whose other-settings
    // node belongs to the sought page turns the search to that node.
    bool testUnselectedAlt(int view, int32_t id, int stateSet, bool* unselected, bool redirect) const;
    // Re-derives the states of the view's set from the children that hold
    // settings and are not hidden (all selected: 3, none: 0, else 1); nodes
    // without such children keep their own state. Returns the node's state.
    uint16_t applyStates(int view, int stateSet);
    // Nodes in the subtree, this one included.
    size_t subtreeSize() const;

    // ---- fields ----
    Parameter* page;
    int32_t id;
    int level;
    const char* groupName;  // borrowed static text, or null
    SublevelNode* parent = nullptr;
    std::vector<SublevelNode*> children;
    SublevelNode* otherNode = nullptr;
    uint16_t states[kViews][kStateSets];
    uint8_t holdsSettings = 0;
    uint8_t hidden = 0;
    // Set by enumeratePresetTree for the pages the evaluated preset holds.
    uint16_t mark = 0;
};

class SublevelTree {
public:
    SublevelTree() = default;
    // Frees the tree node by node.
    ~SublevelTree();

    SublevelTree(const SublevelTree&) = delete;
    SublevelTree& operator=(const SublevelTree&) = delete;

    // ---- building, in creation order of the parameter tree ----
    // A page: starting at the current node and going up, nodes of a deeper
    // level are passed; one of a lower level becomes the parent, one of the
    // same level gives its parent; none left makes a top node. The new node
    // becomes the current node.
    SublevelNode* addPage(Parameter* page, int32_t id, int level, const char* groupName, bool hidden = false);
    // A saved setting: the current node (if any) holds settings.
    void noteSavedEntry();
    // Adds the other-settings nodes and runs markFromChildren on every top node.
    void finish();

    const std::vector<SublevelNode*>& roots() const { return roots_; }
    SublevelNode* findById(int32_t id) const;
    size_t nodeCount() const;

    // True when the page is not selected in the save slot (view) and state
    // set (mode); false for an unknown id or a slot outside 0..11.
    bool isUnselected(int32_t sectionId, int saveSlot, int mode) const;
    // As isUnselected; with alternative a group page with an other-settings
    // node is answered by that node.
    bool isUnselectedAlt(int saveSlot, int32_t sectionId, int mode, bool alternative) const;

    // Every state of the view's set to code.
    void setAllStates(int view, int stateSet, uint16_t code);
    // applyStates on every top node.
    void applyStates(int view, int stateSet = 0);

    // Reads a client's selection: one value per node, in the order of
    // serialize, from values[*position] on, into state set 0 of the view.
    // Mode 0 (load): pages the entry does not hold become not selected. Mode
    // 1 (save): the entry's contents become the selected groups. Then the
    // states are re-derived. False, with nothing changed, when values run
    // short or the view is outside 0..11.
    bool applyStatesAll(int view, PresetEntry* entry, int mode, const uint16_t* values, int count,
                        int* position);

    // The static record: the number of top nodes, then each top node's subtree.
    void serialize(WordWriter& out) const;

    // Writes the "Contains ... settings" lines of the view's selection into
    // the "[Preset info]" section of tree: 1 for a group page of which
    // something is selected (an other-settings node: when selected), else 0;
    // only for pages that hold settings.
    void recordContents(SettingsTree& tree, int view);

    // Used by addPage; exposed for tests.
    SublevelNode* currentNode() const { return current_; }

private:
    std::vector<SublevelNode*> roots_;
    SublevelNode* current_ = nullptr;
    bool finished_ = false;
};

// Evaluates one preset into the tree for a view: every node's mark tells
// whether the preset holds that page, and state set 0 of the view selects
// exactly those pages.
void enumeratePresetTree(SublevelTree& tree, int view, const PresetEntry& entry);

// Each node's state of the view (set 0) as a 4-bit group, in pre-order.
void packSublevelStates(const SublevelNode& node, int view, NibblePacker& packer);
// Each node's selection for a preset in three bits (state code, and 4 when
// marked) in a 4-bit group, in pre-order.
void packSublevelSelection(const SublevelNode& node, int view, NibblePacker& packer);

}  // namespace velorin
