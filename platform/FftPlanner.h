// The FFT kit's shared internals (not part of its interface): FFTW's planner
// lock, the planner rigour of new specs and the count of measured plans, the
// held double-precision wisdom, the 64-byte alignment of the staging areas,
// and the creation and destruction of specs with the refusals that
// fkFailNextSpecInits asks for.
#pragma once

#include <fftw3.h>

#include <atomic>
#include <cstddef>
#include <mutex>
#include <new>

#include "platform/FftKit.h"

namespace velorin::fftkit {

// FFTW's planner is not thread-safe: every plan creation and destruction goes
// through this lock. Executing existing plans needs no lock.
std::mutex& plannerLock();

// Gives FFTW the double-precision wisdom an import held back; the planner
// lock is held (FftWisdom.cpp).
void takeHeldDoubleWisdom();

// Planner rigour of new specs (fkUseMeasuredPlans) and the plans that had
// to be measured because no wisdom covered them.
extern std::atomic<unsigned> planRigor;
extern std::atomic<int> plansMeasured;

// One refusal of those fkFailNextSpecInits asked for, if any is left.
bool takeInitFailure();

constexpr size_t kAlign = 64;

inline size_t roundUp(size_t n)
{
    return (n + kAlign - 1) / kAlign * kAlign;
}

template <class S>
FkStatus createSpec(S** out, int length, int order)
{
    if (!out) return fkNullPtrErr;
    *out = nullptr;
    if (takeInitFailure()) return fkMemAllocErr;
    S* s = new (std::nothrow) S;
    if (!s) return fkMemAllocErr;
    if (!s->plan(length, order)) {
        s->unplan();
        delete s;
        return fkMemAllocErr;
    }
    *out = s;
    return fkOk;
}

template <class S>
void destroySpec(S* s)
{
    if (!s) return;
    s->unplan();
    delete s;
}

inline bool validOrder(int order)
{
    return order >= kFkMinOrder && order <= kFkMaxOrder;
}

}  // namespace velorin::fftkit
