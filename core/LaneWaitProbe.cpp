#include "core/LaneWaitProbe.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace velorin {

namespace {

struct Cell {
    std::atomic<int64_t> nanoseconds{0};
    std::atomic<int64_t> count{0};
    std::atomic<int64_t> longest{0};
    std::atomic<const char*> stage{nullptr};
};

Cell cells[LaneWaitProbe::kLanes][LaneWaitProbe::kPoints];
std::atomic<const char*> pendingStage[LaneWaitProbe::kLanes];
std::atomic<const char*> currentStage[LaneWaitProbe::kLanes];
// Per lane and slot: the latest post's time and value.
std::atomic<int64_t> lastPostTime[LaneWaitProbe::kLanes][LaneWaitProbe::kProgressSlots];
std::atomic<int32_t> lastPostValue[LaneWaitProbe::kLanes][LaneWaitProbe::kProgressSlots];
// Per lane and slot: the value of the wait the next post ends (-1: none),
// and whether the latest post ended no wait (an early post).
std::atomic<int32_t> waitBeforePost[LaneWaitProbe::kLanes][LaneWaitProbe::kProgressSlots];
std::atomic<bool> earlyPost[LaneWaitProbe::kLanes][LaneWaitProbe::kProgressSlots];
thread_local int32_t laneOfThread = LaneWaitProbe::kLanes - 1;

int32_t clampLane(int32_t lane)
{
    return lane >= 0 && lane < LaneWaitProbe::kLanes ? lane : LaneWaitProbe::kLanes - 1;
}

void add(Cell& cell, int64_t nanoseconds, const char* stage)
{
    cell.nanoseconds.fetch_add(nanoseconds, std::memory_order_relaxed);
    cell.count.fetch_add(1, std::memory_order_relaxed);
    if (nanoseconds > cell.longest.load(std::memory_order_relaxed))
        cell.longest.store(nanoseconds, std::memory_order_relaxed);
    if (stage != nullptr && cell.stage.load(std::memory_order_relaxed) == nullptr)
        cell.stage.store(stage, std::memory_order_relaxed);
}

const char* pointName(int32_t point, char* text, size_t size)
{
    switch (point) {
    case LaneWaitProbe::kBlock: return "block (whole)";
    case LaneWaitProbe::kNextBlock: return "next block";
    case LaneWaitProbe::kCollected: return "collect step";
    case LaneWaitProbe::kChannelWorker: return "channel worker";
    default:
        if (point >= LaneWaitProbe::kUnheld) {
            const int32_t stretch = point - LaneWaitProbe::kUnheld;
            snprintf(text, size, "unheld %d: at %d", stretch / LaneWaitProbe::kProgressValues,
                     stretch % LaneWaitProbe::kProgressValues);
            return text;
        }
        if (point >= LaneWaitProbe::kSegments) {
            const int32_t segment = point - LaneWaitProbe::kSegments;
            snprintf(text, size, "segment %d: to %d", segment / LaneWaitProbe::kProgressValues,
                     segment % LaneWaitProbe::kProgressValues);
            return text;
        }
        snprintf(text, size, "progress %d > %d", point / LaneWaitProbe::kProgressValues,
                 point % LaneWaitProbe::kProgressValues);
        return text;
    }
}

const char* const kProbeVariable = "VELORIN_WAIT_PROBE";

void writeAtExit()
{
    const char* target = getenv(kProbeVariable);
    if (target == nullptr) return;
    if (target[0] == 0 || strcmp(target, "-") == 0) {
        LaneWaitProbe::write(stderr);
        return;
    }
    if (FILE* out = fopen(target, "w")) {
        LaneWaitProbe::write(out);
        fclose(out);
    }
}

bool readSwitch()
{
    if (getenv(kProbeVariable) == nullptr) return false;
    atexit(writeAtExit);
    return true;
}

}  // namespace

const bool LaneWaitProbe::enabled_ = readSwitch();

void LaneWaitProbe::setThreadLane(int32_t lane)
{
    laneOfThread = clampLane(lane);
}

int32_t LaneWaitProbe::threadLane()
{
    return laneOfThread;
}

void LaneWaitProbe::setStage(int32_t lane, const char* stage)
{
    pendingStage[clampLane(lane)].store(stage, std::memory_order_relaxed);
    currentStage[clampLane(lane)].store(stage, std::memory_order_relaxed);
}

void LaneWaitProbe::recordProgressWait(int32_t lane, int32_t slot, int32_t after, int64_t nanoseconds)
{
    const int32_t l = clampLane(lane);
    const char* stage = pendingStage[l].exchange(nullptr, std::memory_order_relaxed);
    if (slot < 0 || slot >= kProgressSlots || after < 0 || after >= kProgressValues) return;
    add(cells[l][slot * kProgressValues + after], nanoseconds, stage != nullptr ? stage : "(lane)");
    waitBeforePost[l][slot].store(after, std::memory_order_relaxed);
}

void LaneWaitProbe::recordPost(int32_t lane, int32_t slot, int32_t value)
{
    if (slot < 0 || slot >= kProgressSlots || value < 0 || value >= kProgressValues) return;
    const int32_t l = clampLane(lane);
    const int64_t t = now();
    const bool afterWait = waitBeforePost[l][slot].exchange(-1, std::memory_order_relaxed) >= 0;
    if (lastPostValue[l][slot].load(std::memory_order_relaxed) == value) {
        // A repeated post. After an early post, the stretch up to here came
        // before the block's wait at the value: it held no block. Otherwise
        // the segment of the next value runs on from the first post.
        if (!earlyPost[l][slot].load(std::memory_order_relaxed)) return;
        earlyPost[l][slot].store(false, std::memory_order_relaxed);
        const int64_t previous = lastPostTime[l][slot].exchange(t, std::memory_order_relaxed);
        if (previous > 0)
            add(cells[l][kUnheld + slot * kProgressValues + value], t - previous, currentStage[l].load());
        return;
    }
    const int64_t previous = lastPostTime[l][slot].exchange(t, std::memory_order_relaxed);
    lastPostValue[l][slot].store(value, std::memory_order_relaxed);
    earlyPost[l][slot].store(!afterWait, std::memory_order_relaxed);
    // A block starts with value 1; a segment never spans two blocks.
    if (value > 1 && previous > 0)
        add(cells[l][kSegments + slot * kProgressValues + value], t - previous, currentStage[l].load());
}

void LaneWaitProbe::record(int32_t lane, Point point, int64_t nanoseconds)
{
    add(cells[clampLane(lane)][point], nanoseconds, nullptr);
}

void LaneWaitProbe::write(FILE* out)
{
    fputs("lane | point | stage | waits | total ms | mean us | longest ms | share of block time\n", out);
    for (int32_t lane = 0; lane < kLanes; ++lane) {
        const double blockNs = static_cast<double>(cells[lane][kBlock].nanoseconds.load());
        for (int32_t point = 0; point < kPoints; ++point) {
            const Cell& cell = cells[lane][point];
            const int64_t count = cell.count.load();
            if (count == 0) continue;
            const double ns = static_cast<double>(cell.nanoseconds.load());
            const char* stage = cell.stage.load();
            char text[32];
            fprintf(out, "%d | %s | %s | %lld | %.1f | %.1f | %.2f | %.1f %%\n", lane,
                    pointName(point, text, sizeof text), stage != nullptr ? stage : "",
                    static_cast<long long>(count), ns * 1e-6, ns * 1e-3 / static_cast<double>(count),
                    static_cast<double>(cell.longest.load()) * 1e-6,
                    blockNs > 0.0 ? 100.0 * ns / blockNs : 0.0);
        }
    }
}

void LaneWaitProbe::clear()
{
    for (auto& row : cells) {
        for (Cell& cell : row) {
            cell.nanoseconds.store(0);
            cell.count.store(0);
            cell.longest.store(0);
            cell.stage.store(nullptr);
        }
    }
}

}  // namespace velorin
