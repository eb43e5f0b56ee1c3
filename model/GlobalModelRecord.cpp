#include "model/GlobalModelRecord.h"

#include <cstdio>
#include <cstring>

#include "core/TimedLocks.h"

namespace velorin {

namespace {

GlobalModelRecord record;
pthread_once_t recordOnce = PTHREAD_ONCE_INIT;

void setUpRecord()
{
    for (Model*& slot : record.models) slot = nullptr;
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&record.globalModelMutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
    record.modelLocked = 0;
    std::memset(record.instanceName, 0, sizeof record.instanceName);
}

}  // namespace

void initGlobalModelRecord()
{
    pthread_once(&recordOnce, setUpRecord);
}

GlobalModelRecord& globalModelRecord()
{
    initGlobalModelRecord();
    return record;
}

bool lockGlobalModel()
{
    return lockMutexTimed(&globalModelRecord().globalModelMutex, kModelLockTimeoutMs);
}

void unlockGlobalModel()
{
    pthread_mutex_unlock(&globalModelRecord().globalModelMutex);
}

Model* lockModelForInstance(int instance, bool* locked)
{
    const bool taken = lockGlobalModel();
    if (locked != nullptr) *locked = taken;
    if (!taken) return nullptr;
    if (instance < 0 || instance >= kModelSlots) return nullptr;
    return record.models[instance];
}

bool setModelForInstance(int instance, Model* model)
{
    if (instance < 0 || instance >= kModelSlots) return false;
    bool locked = false;
    lockModelForInstance(instance, &locked);
    if (!locked) {
        std::fprintf(stderr, "Could not lock the global model record for instance %d\n", instance);
        return false;
    }
    record.models[instance] = model;
    record.modelLocked = 0;
    unlockGlobalModel();
    return true;
}

void setInstanceName(int number)
{
    std::snprintf(globalModelRecord().instanceName, kInstanceNameSize, "Instance %d", number);
}

}  // namespace velorin
