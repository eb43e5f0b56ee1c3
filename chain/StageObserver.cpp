#include "chain/StageObserver.h"

#include <atomic>

namespace velorin {

namespace {

std::atomic<StageObserver*> installedObserver{nullptr};

const char* const kModuleNames[] = {
#define VELORIN_STAGE_MODULE_NAME(id, name) name,
    VELORIN_STAGE_MODULES(VELORIN_STAGE_MODULE_NAME)
#undef VELORIN_STAGE_MODULE_NAME
};
static_assert(sizeof(kModuleNames) / sizeof(kModuleNames[0]) == kStageModuleCount);

}  // namespace

const char* stageModuleName(StageModule module)
{
    const int32_t index = static_cast<int32_t>(module);
    if (index < 0 || index >= kStageModuleCount) return "(unknown)";
    return kModuleNames[index];
}

void setStageObserver(StageObserver* observer)
{
    installedObserver.store(observer, std::memory_order_release);
}

StageObserver* stageObserver()
{
    return installedObserver.load(std::memory_order_acquire);
}

}  // namespace velorin
