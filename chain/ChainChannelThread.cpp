#include "chain/ChainChannelThread.h"

#include <cerrno>
#include <cstdio>
#include <pthread.h>

#include "chain/ChainInstance.h"
#include "chain/ProcessingChain.h"
#include "clipping/AdvancedClipper.h"
#include "core/ChainJobSlot.h"
#include "dynamics/MultibandDynamics.h"
#include "modules/restoration/Declipper.h"
#include "modules/restoration/Dequantizer.h"
#include "modules/spectral/SpectralWorker.h"

namespace velorin {

namespace {

constexpr const char* kWaitLabel = "ProcessingChain WAIT";
constexpr const char* kReportLabel = "ProcessingChain P";
constexpr const char* kExitLabel = "ProcessingChain Exiting";

// The channel share of the restoration stages.
void declipperChannel(ChainInstance& instance, int32_t channel)
{
    if (Declipper* engine = instance.chain->declipper.get()) engine->channelJob(channel);
}

// The lane's own declipper: the restoration of the lane's block.
void laneDeclipperChannel(ChainInstance& instance, int32_t channel)
{
    if (instance.declipper) instance.declipper->channelJob(channel);
}

// The lane's own dequantizer when it has one (its step then takes no other).
void dequantizerChannel(ChainInstance& instance, int32_t channel)
{
    Dequantizer* engine = instance.dequantizer ? instance.dequantizer.get()
                                               : instance.chain->dequantizer.get();
    if (engine) engine->channelJob(channel);
}

// The channel's clip stage of the lane's or the chain's clippers.
void laneClipperStage(ChainInstance& instance, int32_t channel)
{
    if (instance.clipper40) instance.clipper40->stageJob(channel);
}

void laneCompositePart(ChainInstance& instance, int32_t)
{
    if (instance.clipper40 && instance.clipper40->compositePart())
        instance.clipper40->compositePart()->dispatch();
}

void finalClipperStage(ChainInstance& instance, int32_t channel)
{
    if (instance.chain->finalClipper) instance.chain->finalClipper->stageJob(channel);
}

void cleanCopyClipperStage(ChainInstance& instance, int32_t channel)
{
    if (instance.clipper45) instance.clipper45->stageJob(channel);
}

// The channel's step of a multiband container.
template <auto Slot, int32_t Step>
void multibandStep(ChainInstance& instance, int32_t channel)
{
    if (MultibandDynamics* m = (instance.chain->*Slot).get()) m->channelJob(Step, channel);
}

using PC = ProcessingChain;
constexpr int32_t kSplit = MultibandDynamics::kSplitStep;
constexpr int32_t kGains = MultibandDynamics::kGainStep;
constexpr int32_t kAgcSplit = MultibandDynamics::kAgcSplitStep;

// The channel's work of the chain's highs generators and the lane's hole
// filler and bass exciter.
template <int32_t Index>
void highsWorkerChannel(ChainInstance& instance, int32_t channel)
{
    if (SpectralWorker* worker = instance.chain->spectralWorkers[Index].get()) worker->work(channel);
}

void holeFillerChannel(ChainInstance& instance, int32_t channel)
{
    if (instance.holeFiller) instance.holeFiller->work(channel);
}

void bassExciterChannel(ChainInstance& instance, int32_t channel)
{
    if (instance.worker120) instance.worker120->work(channel);
}

}  // namespace

// Codes a multiband container posts: its id plus 1 (analyse), 2 (compute)
// or 3 (analyse, then compute): band-engine containers split with 1 and
// compute with 2, AGC-engine containers split with 3. The work of a job is
// filled in here as its module class joins the chain; until then the job is
// acknowledged without work.
const ChainJob kChainJobs[] = {
    {10, "ProcessingChain A", declipperChannel},
    {11, "ProcessingChain AR", laneDeclipperChannel},  // the lane's declipper: restoration
    {21, "ProcessingChain B",
     multibandStep<&PC::naturalDynamics, kSplit>},  // Natural Dynamics: analyse, flag 0
    {22, "ProcessingChain C", multibandStep<&PC::naturalDynamics, kGains>},  // Natural Dynamics: compute
    {23, "ProcessingChain BB",
     multibandStep<&PC::naturalDynamics, kAgcSplit>},  // Natural Dynamics: analyse, flag 1, compute
    {31, "ProcessingChain D", multibandStep<&PC::multiband1, kSplit>},  // Multiband 1: analyse, flag 0
    {32, "ProcessingChain E", multibandStep<&PC::multiband1, kGains>},  // Multiband 1: compute
    {33, "ProcessingChain DE",
     multibandStep<&PC::multiband1, kAgcSplit>},        // Multiband 1: analyse, flag 1, compute
    {40, "ProcessingChain F", laneClipperStage},        // clip stage of the lane's clipper 40
    {41, "ProcessingChain F1", laneCompositePart},      // composite part of the lane's clipper 40
    {42, "ProcessingChain F2", finalClipperStage},      // clip stage of the chain's final clipper
    {45, "ProcessingChain F5", cleanCopyClipperStage},  // clip stage of the lane's clipper 45
    {50, "ProcessingChain A1", dequantizerChannel},
    {61, "ProcessingChain I", multibandStep<&PC::multiband2, kSplit>},  // Multiband 2: analyse, flag 0
    {62, "ProcessingChain J", multibandStep<&PC::multiband2, kGains>},  // Multiband 2: compute
    {63, "ProcessingChain IJ",
     multibandStep<&PC::multiband2, kAgcSplit>},                    // Multiband 2: analyse, flag 1, compute
    {70, "ProcessingChain H", highsWorkerChannel<0>},               // chain spectral worker 70
    {71, "ProcessingChain H1", highsWorkerChannel<1>},              // chain spectral worker 71
    {72, "ProcessingChain H2", highsWorkerChannel<2>},              // chain spectral worker 72
    {75, "ProcessingChain O", holeFillerChannel},                   // the lane's hole filler
    {81, "ProcessingChain K", multibandStep<&PC::autoEq, kSplit>},  // Auto EQ: analyse, flag 1
    {82, "ProcessingChain L", multibandStep<&PC::autoEq, kGains>},  // Auto EQ: compute
    {83, "ProcessingChain KL", multibandStep<&PC::autoEq, kAgcSplit>},  // Auto EQ: analyse, flag 1, compute
    {91, "ProcessingChain M", multibandStep<&PC::bassEq, kSplit>},      // Bass EQ: analyse, flag 0
    {92, "ProcessingChain N", multibandStep<&PC::bassEq, kGains>},      // Bass EQ: compute
    {93, "ProcessingChain NM", multibandStep<&PC::bassEq, kAgcSplit>},  // Bass EQ: analyse, flag 1, compute
    {111, "ProcessingChain A2MBM",
     multibandStep<&PC::multiband110, kSplit>},  // container 110: analyse, flag 0
    {112, "ProcessingChain A2MBN", multibandStep<&PC::multiband110, kGains>},  // container 110: compute
    {113, "ProcessingChain A2MB1MN",
     multibandStep<&PC::multiband110, kAgcSplit>},   // container 110: analyse, flag 1, compute
    {120, "ProcessingChain K", bassExciterChannel},  // the lane's spectral worker 120
};
const int32_t kChainJobCount = static_cast<int32_t>(sizeof(kChainJobs) / sizeof(kChainJobs[0]));

const ChainJob* findChainJob(const ChainJob* table, int32_t count, int32_t code)
{
    for (int32_t i = 0; i < count; ++i) {
        if (table[i].code == code) return &table[i];
    }
    return nullptr;
}

ChainChannelThread::ChainChannelThread(ChainInstance* instanceIn, int32_t channelIn)
    : VN_Thread(0, "ProcessingChain", nullptr, false, false, true)
    , instance(instanceIn)
    , channel(channelIn)
{
    body = [this] { run(); };
    snprintf(name, sizeof(name), "ProcessingChain<%s>[%d]::Channel[%d]", "Normal", instance->lane, channel);
    namePtr = name;
    snprintf(systemName, sizeof systemName, "Lane %d ch %d", instance->lane, channel);
    slot().worker = this;
    const AffinitySetting* table = instance->chain->affinityTable;
    affinity = table ? &table[2 * instance->lane + channel] : nullptr;
}

ChainChannelThread::~ChainChannelThread()
{
    stop();
    slot().destroySemaphores();
}

ChainJobSlot& ChainChannelThread::slot()
{
    return instance->jobs[channel];
}

void ChainChannelThread::start()
{
    slot().clear();
    VN_Thread::start();
    applyAffinity();
}

void ChainChannelThread::runJob(int32_t code)
{
    ProcessingChain* chain = instance->chain;
    const ChainJob* job = findChainJob(chain->jobTable, chain->jobTableSize, code);
    if (job && job->run) job->run(*instance, channel);
}

void ChainChannelThread::runInlineShare(ChainJobSlot& slot)
{
    if (slot.worker) static_cast<ChainChannelThread*>(slot.worker)->runJob(slot.jobCode);
}

void ChainChannelThread::run()
{
    ProcessingChain* chain = instance->chain;
    ChainJobSlot& jobSlot = slot();
    while (!chain->stopping.load()) {
        namePtr = kWaitLabel;
        semWaitReporting(&jobSlot.jobPosted);
        if (chain->stopping.load()) break;
        if (!takeChainJob(&jobSlot)) continue;  // the poster ran it
        if (const ChainJob* job = findChainJob(chain->jobTable, chain->jobTableSize, jobSlot.jobCode))
            namePtr = job->label;
        runJob(jobSlot.jobCode);
        namePtr = kReportLabel;
        if (chain->stopping.load()) break;
        sem_post(&jobSlot.jobDone);
    }
    namePtr = kExitLabel;
    sem_post(&jobSlot.jobDone);
}

}  // namespace velorin
