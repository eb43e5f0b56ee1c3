// Worker thread of one lane and channel that runs numbered jobs of the
// chain's modules: it waits on its slot's jobPosted semaphore, runs the job
// of the slot's code for its channel and posts jobDone. Only the channel 1
// worker is started; the channel 0 object holds the placement that the lane's
// own thread takes on.
#pragma once

#include <cstdint>

#include "core/VN_Thread.h"

namespace velorin {

class ChainInstance;
class ProcessingChain;
struct ChainJob;
struct ChainJobSlot;

class ChainChannelThread : public VN_Thread {
public:
    ChainChannelThread(ChainInstance* instance, int32_t channel);
    // Stops and joins the thread, then destroys the slot's semaphores.
    ~ChainChannelThread() override;

    // Clears the slot (ChainJobSlot::clear), starts the thread and applies
    // its placement.
    void start();
    // The worker's loop.
    void run();

    ChainJobSlot& slot();
    // Runs the job of a code for the worker's channel on the calling thread
    // (the name in use is the worker loop's to set).
    void runJob(int32_t code);
    // A slot's runInline: its worker's job of the slot's code, on the lane.
    static void runInlineShare(ChainJobSlot& slot);

    ChainInstance* instance = nullptr;
    int32_t channel = 0;
};

// The jobs of the chain's modules, by code.
extern const ChainJob kChainJobs[];
extern const int32_t kChainJobCount;
// The entry of a code in a table, null when it has none.
const ChainJob* findChainJob(const ChainJob* table, int32_t count, int32_t code);

}  // namespace velorin
