#include "model/HigherLevelActionLock.h"

#include <cstdio>

#include "core/TimedLocks.h"

namespace velorin {

HigherLevelActionLock::HigherLevelActionLock()
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

HigherLevelActionLock::~HigherLevelActionLock()
{
    pthread_mutex_destroy(&mutex);
}

bool HigherLevelActionLock::lock()
{
    if (lockMutexTimed(&mutex, timeoutMs)) return true;
    std::fprintf(stderr, "Did not wait for higher level action mutex");
    return false;
}

void HigherLevelActionLock::unlock()
{
    pthread_mutex_unlock(&mutex);
}

}  // namespace velorin
