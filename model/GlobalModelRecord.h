// The global model record: lets other threads (the web server) find the model
// of an instance and lock it.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

namespace velorin {

class Model;

constexpr int kModelSlots = 1;  // this build serves one instance
constexpr int kInstanceNameSize = 32;
constexpr int64_t kModelLockTimeoutMs = 7500;

struct GlobalModelRecord {
    Model* models[kModelSlots];
    pthread_mutex_t globalModelMutex;  // recursive
    std::atomic<uint8_t> modelLocked;  // set while someone holds the model through lockModelForInstance
    char instanceName[kInstanceNameSize];
};

// The record; set up before first use (initGlobalModelRecord runs once, from
// the static initialiser or from the first call of any function below).
GlobalModelRecord& globalModelRecord();
void initGlobalModelRecord();

// Takes the global model mutex with the 7.5-second limit; true when taken.
bool lockGlobalModel();
// Releases a lock taken by lockGlobalModel or lockModelForInstance.
void unlockGlobalModel();

// Locks the global model mutex (7.5 seconds) and returns the model of the
// instance. *locked tells whether the mutex is now held (only then may the
// caller unlock); on a time-out the result is null and nothing is held.
Model* lockModelForInstance(int instance, bool* locked);

// Stores (or, with null, clears) the model of an instance under the mutex and
// sets modelLocked to 0. False when the instance is out of range or the lock
// timed out (the slot is then left unchanged and reported on standard error).
bool setModelForInstance(int instance, Model* model);

// "Instance %d" with the number given.
void setInstanceName(int number);

}  // namespace velorin
