#include "settings/SublevelTree.h"

#include <string>

#include "settings/PresetEntry.h"
#include "settings/SettingsTree.h"

namespace velorin {

namespace {

bool validView(int view)
{
    return view >= 0 && view < SublevelNode::kViews;
}

int setIndex(int stateSet)
{
    return stateSet != 0 ? 1 : 0;
}

// Whether the preset holds a node's settings; inherited is the answer for
// the nearest group page above (its own settings).
bool holdsNode(const PresetInfo& info, const SublevelNode& node, bool inherited)
{
    if (!info.contentsListed) return true;
    if (!node.hasGroupName()) return inherited;
    return info.containsGroup(node.groupName, node.isOtherNode());
}

// What a node hands down to the children without a group name: a group page
// with an other-settings node hands down its own settings' answer.
bool answerForChildren(const PresetInfo& info, const SublevelNode& node, bool contained)
{
    if (node.hasGroupName() && node.otherNode && !node.isOtherNode())
        return info.containsGroup(node.groupName, true);
    return contained;
}

template <class Visit>
void evaluate(SublevelNode& node, const PresetInfo& info, bool inherited, Visit& visit)
{
    bool contained = holdsNode(info, node, inherited);
    visit(node, contained);
    bool handedDown = answerForChildren(info, node, contained);
    for (SublevelNode* child : node.children) evaluate(*child, info, handedDown, visit);
}

template <class Visit>
void evaluateTree(const std::vector<SublevelNode*>& roots, const PresetInfo& info, Visit visit)
{
    for (SublevelNode* root : roots) evaluate(*root, info, false, visit);
}

template <class Visit>
void forEachNode(SublevelNode& node, Visit& visit)
{
    visit(node);
    for (SublevelNode* child : node.children) forEachNode(*child, visit);
}

// The "Contains" answer of a group node for the view: a group page holds
// something when any part is selected; an other-settings node when it is.
template <class Visit>
void forEachGroupLine(const std::vector<SublevelNode*>& roots, int view, Visit visit)
{
    auto each = [&](SublevelNode& node) {
        if (!node.hasGroupName() || !node.holdsSettings) return;
        uint16_t code = node.state(view, 0);
        bool held = node.isOtherNode() ? SublevelNode::isSelectedCode(code) : code != kSublevelOff;
        visit(node, held);
    };
    for (SublevelNode* root : roots) forEachNode(*root, each);
}

bool testUnselectedIn(const SublevelNode& node, int view, int32_t& sought, int stateSet, bool* unselected,
                      bool redirect)
{
    if (redirect && node.otherNode && node.otherNode->id - SublevelNode::kIdCount == sought)
        sought = node.otherNode->id;
    if (node.id == sought) {
        *unselected = !SublevelNode::isSelectedCode(node.state(view, stateSet));
        return true;
    }
    for (const SublevelNode* child : node.children)
        if (testUnselectedIn(*child, view, sought, stateSet, unselected, redirect)) return true;
    return false;
}

}  // namespace

// ---- NibblePacker ----

void NibblePacker::put(unsigned nibble)
{
    current = static_cast<uint16_t>(current | ((nibble & 0xFu) << (4 * count)));
    if (++count == 4) {
        out.put(current);
        current = 0;
        count = 0;
    }
}

void NibblePacker::close()
{
    if (count > 0) {
        out.put(current);
        current = 0;
        count = 0;
    }
}

// ---- SublevelNode ----

SublevelNode::SublevelNode(Parameter* page_, int32_t id_, int level_, const char* groupName_, bool hidden_)
    : page(page_)
    , id(id_)
    , level(level_)
    , groupName(groupName_)
    , hidden(hidden_ ? 1 : 0)
{
    for (auto& view : states)
        for (uint16_t& code : view) code = kSublevelOn;
}

SublevelNode::~SublevelNode()
{
    for (SublevelNode* child : children) delete child;
}

uint16_t SublevelNode::state(int view, int stateSet) const
{
    return validView(view) ? states[view][setIndex(stateSet)] : static_cast<uint16_t>(kSublevelOff);
}

void SublevelNode::setState(int view, int stateSet, uint16_t code)
{
    if (validView(view)) states[view][setIndex(stateSet)] = code;
}

bool SublevelNode::markFromChildren()
{
    for (SublevelNode* child : children)
        if (child->markFromChildren() && !child->hidden) holdsSettings = 1;
    return holdsSettings != 0;
}

SublevelNode* SublevelNode::findById(int32_t wanted)
{
    if (pageId() == wanted) return this;
    for (SublevelNode* child : children)
        if (SublevelNode* found = child->findById(wanted)) return found;
    return nullptr;
}

void SublevelNode::serialize(WordWriter& out) const
{
    out.put(static_cast<uint16_t>(id & 0xFFFF));
    out.put(static_cast<uint16_t>(id >> 16));
    out.put(static_cast<uint16_t>(children.size()));
    for (const SublevelNode* child : children) child->serialize(out);
}

bool SublevelNode::testUnselected(int view, int32_t wanted, int stateSet, bool* unselected) const
{
    int32_t sought = wanted;
    return testUnselectedIn(*this, view, sought, stateSet, unselected, false);
}

bool SublevelNode::testUnselectedAlt(int view, int32_t wanted, int stateSet, bool* unselected,
                                     bool redirect) const
{
    int32_t sought = wanted;
    return testUnselectedIn(*this, view, sought, stateSet, unselected, redirect);
}

uint16_t SublevelNode::applyStates(int view, int stateSet)
{
    if (!validView(view)) return kSublevelOff;
    int counted = 0;
    int selected = 0;
    int touched = 0;
    for (SublevelNode* child : children) {
        uint16_t code = child->applyStates(view, stateSet);
        if (child->hidden || !child->holdsSettings) continue;
        ++counted;
        if (isSelectedCode(code)) ++selected;
        if (code != kSublevelOff) ++touched;
    }
    if (counted > 0) {
        SublevelState code = selected == counted ? kSublevelAllOn
                             : touched == 0      ? kSublevelOff
                                                 : kSublevelPartly;
        setState(view, stateSet, code);
    }
    return state(view, stateSet);
}

size_t SublevelNode::subtreeSize() const
{
    size_t n = 1;
    for (const SublevelNode* child : children) n += child->subtreeSize();
    return n;
}

// ---- SublevelTree ----

SublevelTree::~SublevelTree()
{
    for (SublevelNode* root : roots_) delete root;
}

SublevelNode* SublevelTree::addPage(Parameter* page, int32_t id, int level, const char* groupName,
                                    bool hidden)
{
    auto* node = new SublevelNode(page, id, level, groupName, hidden);
    SublevelNode* n = current_;
    while (n && n->level > level) n = n->parent;
    SublevelNode* parent = n ? (n->level < level ? n : n->parent) : nullptr;
    node->parent = parent;
    (parent ? parent->children : roots_).push_back(node);
    current_ = node;
    return node;
}

void SublevelTree::noteSavedEntry()
{
    if (current_) current_->holdsSettings = 1;
}

void SublevelTree::finish()
{
    if (finished_) return;
    finished_ = true;
    // Here holdsSettings still means settings of the page's own.
    auto addOther = [](SublevelNode& node) {
        if (node.isOtherNode() || node.otherNode || !node.holdsSettings || node.children.empty()) return;
        auto* other = new SublevelNode(node.page, node.id + SublevelNode::kIdCount, node.level + 1,
                                       node.groupName, false);
        other->holdsSettings = 1;
        other->parent = &node;
        node.children.insert(node.children.begin(), other);
        node.otherNode = other;
    };
    for (SublevelNode* root : roots_) forEachNode(*root, addOther);
    for (SublevelNode* root : roots_) root->markFromChildren();
}

SublevelNode* SublevelTree::findById(int32_t id) const
{
    int32_t wanted = id >= SublevelNode::kIdCount ? id % SublevelNode::kIdCount : id;
    for (SublevelNode* root : roots_)
        if (SublevelNode* found = root->findById(wanted)) return found;
    return nullptr;
}

size_t SublevelTree::nodeCount() const
{
    size_t n = 0;
    for (const SublevelNode* root : roots_) n += root->subtreeSize();
    return n;
}

bool SublevelTree::isUnselected(int32_t sectionId, int saveSlot, int mode) const
{
    return isUnselectedAlt(saveSlot, sectionId, mode, false);
}

bool SublevelTree::isUnselectedAlt(int saveSlot, int32_t sectionId, int mode, bool alternative) const
{
    if (!validView(saveSlot)) return false;
    bool unselected = false;
    for (const SublevelNode* root : roots_)
        if (root->testUnselectedAlt(saveSlot, sectionId, mode, &unselected, alternative)) return unselected;
    return false;
}

void SublevelTree::setAllStates(int view, int stateSet, uint16_t code)
{
    auto set = [&](SublevelNode& node) { node.setState(view, stateSet, code); };
    for (SublevelNode* root : roots_) forEachNode(*root, set);
}

void SublevelTree::applyStates(int view, int stateSet)
{
    for (SublevelNode* root : roots_) root->applyStates(view, stateSet);
}

bool SublevelTree::applyStatesAll(int view, PresetEntry* entry, int mode, const uint16_t* values, int count,
                                  int* position)
{
    if (!validView(view) || !values || !position || *position < 0 || count < 0) return false;
    const size_t needed = nodeCount();
    if (static_cast<size_t>(*position) + needed > static_cast<size_t>(count)) return false;
    int at = *position;
    auto take = [&](SublevelNode& node) {
        uint16_t code = values[at++];
        node.setState(view, 0, code > kSublevelAllOn ? static_cast<uint16_t>(kSublevelAllOn) : code);
    };
    for (SublevelNode* root : roots_) forEachNode(*root, take);
    *position = at;

    if (mode == 0 && entry) {
        evaluateTree(roots_, entry->info, [&](SublevelNode& node, bool contained) {
            if (!contained) node.setState(view, 0, kSublevelOff);
        });
    }
    applyStates(view, 0);
    if (mode != 0 && entry) {
        entry->info.groups.clear();
        entry->info.contentsListed = true;
        forEachGroupLine(roots_, view, [&](SublevelNode& node, bool held) {
            if (held)
                entry->info.groups.push_back(node.isOtherNode() ? "other " + std::string(node.groupName)
                                                                : std::string(node.groupName));
        });
    }
    return true;
}

void SublevelTree::serialize(WordWriter& out) const
{
    out.put(static_cast<uint16_t>(roots_.size()));
    for (const SublevelNode* root : roots_) root->serialize(out);
}

void SublevelTree::recordContents(SettingsTree& tree, int view)
{
    if (!validView(view)) return;
    applyStates(view, 0);
    forEachGroupLine(roots_, view, [&](SublevelNode& node, bool held) {
        tree.setValue(kPresetInfoSection, presetContentsKey(node.groupName, node.isOtherNode()),
                      held ? "1" : "0");
    });
}

void enumeratePresetTree(SublevelTree& tree, int view, const PresetEntry& entry)
{
    evaluateTree(tree.roots(), entry.info, [&](SublevelNode& node, bool contained) {
        node.mark = contained ? 1 : 0;
        node.setState(view, 0, contained ? kSublevelOn : kSublevelOff);
    });
    tree.applyStates(view, 0);
}

void packSublevelStates(const SublevelNode& node, int view, NibblePacker& packer)
{
    packer.put(node.state(view, 0));
    for (const SublevelNode* child : node.children) packSublevelStates(*child, view, packer);
}

void packSublevelSelection(const SublevelNode& node, int view, NibblePacker& packer)
{
    packer.put((node.state(view, 0) & 3u) | (node.mark ? 4u : 0u));
    for (const SublevelNode* child : node.children) packSublevelSelection(*child, view, packer);
}

}  // namespace velorin
