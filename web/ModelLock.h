// The global model mutex as a web request takes it: a timed lock on the
// model of the server's instance, released at the end of the scope or
// earlier; model() is null when the lock timed out or there is no model.
#pragma once

#include <cstdio>

#include "core/TimedLocks.h"
#include "model/GlobalModelRecord.h"
#include "model/Model.h"

namespace velorin {

class ModelLock {
public:
    explicit ModelLock(int instance)
    {
        bool locked = false;
        model_ = lockModelForInstance(instance, &locked);
        locked_ = locked;
        if (!locked) {
            fprintf(stderr, "Could not get the correct model for instance %d (timeout of %lldms expired)\n",
                    instance, static_cast<long long>(kModelLockTimeoutMs));
            return;
        }
        if (model_ == nullptr) {
            release();
            return;
        }
        globalModelRecord().modelLocked = 1;
    }
    ~ModelLock() { release(); }
    ModelLock(const ModelLock&) = delete;
    ModelLock& operator=(const ModelLock&) = delete;

    Model* model() const { return model_; }
    void release()
    {
        if (!locked_) return;
        globalModelRecord().modelLocked = 0;
        unlockGlobalModel();
        locked_ = false;
        model_ = nullptr;
    }

private:
    Model* model_ = nullptr;
    bool locked_ = false;
};

}  // namespace velorin
