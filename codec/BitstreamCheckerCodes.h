// The code assignment of the bitstream checker: the walk over a finished
// code tree that gives every leaf symbol its code word (left 0, right 1,
// first branch most significant) and length, and stores it in the
// checker's table at symbolBase + symbol.
#pragma once

#include <cstdint>

namespace velorin {

struct CodeTreeNode {
    CodeTreeNode* left = nullptr;  // null: a leaf
    CodeTreeNode* right = nullptr;
    int32_t symbol = 0;
    uint64_t code = 0;
    uint64_t length = 0;
    uint8_t isLeaf = 0;
};

struct CodeEntry {
    uint64_t code = 0;
    uint64_t length = 0;
};

class BitstreamCheckerCodes {
public:
    BitstreamCheckerCodes(CodeEntry* table, int32_t symbolBase) : table_(table), symbolBase_(symbolBase) {}

    void assignCodes(CodeTreeNode* node, CodeEntry prefix)
    {
        while (node->left) {
            assignCodes(node->left, {prefix.code * 2, prefix.length + 1});
            prefix = {prefix.code * 2 + 1, prefix.length + 1};
            node = node->right;
        }
        node->code = prefix.code;
        node->length = prefix.length;
        node->isLeaf = 1;
        table_[symbolBase_ + node->symbol] = prefix;
    }

private:
    CodeEntry* table_;
    int32_t symbolBase_;
};

}  // namespace velorin
