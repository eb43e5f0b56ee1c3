#include "params/PBs412.h"

namespace velorin {

PBs412::PBs412(ParameterOwner* owner, uint64_t mask, int32_t ident, const void* src, PBs412* linked,
               float initialValue, bool isMaster, const char* key, const LabelRecord* section,
               const LabelRecord* label)
    : PFloatBase(owner, mask, ident, TYPE_BS412, "", key, section, label),
      source(src),
      linkedFirst(linked),
      master(isMaster ? 1 : 0) {
    setAllValues(initialValue);
    bool named = label && label->count > 0 && label->name[0] != 0;
    saved = named ? 1 : 0;
    optionalInSave = named ? 1 : 0;
}

}  // namespace velorin
