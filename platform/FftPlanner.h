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

// The rigour of measured plans, the fixed ones included: no plan that
// allocates a buffer on every call (FFTW's buffered solvers). The fixed
// plans are measured by FFTW's patient planner, which tries more
// candidates; its wisdom serves the lookups of this rigour.
constexpr unsigned kMeasuredRigor = FFTW_MEASURE | FFTW_NO_BUFFERING;
constexpr unsigned kFixedPlanRigor = FFTW_PATIENT | FFTW_NO_BUFFERING;

// The fixed plans: FFTW's single-precision wisdom of the program's
// transforms, measured once by scripts/make-fft-plans.sh and built in
// (platform/FftFixedPlans.txt).
const char* fixedPlansText();

// Gives FFTW the fixed plans before the first estimated plan, once (again
// after an import that failed made FFTW forget its wisdom); the planner lock
// is held. True when FFTW took them: it refuses them where its version or
// the processor's SIMD code differ from the machine that measured them.
bool takeFixedPlans();
// Makes the next takeFixedPlans give them to FFTW again; the planner lock
// is held.
void forgetFixedPlans();

// A plan of the estimating rigour is the fixed plan where one covers the
// problem and FFTW's estimate otherwise; both are the same on every run.
// Measured rigours plan as asked.
template <class Make>
auto planFixedOrAsked(unsigned rigor, Make make)
{
    if (rigor == FFTW_ESTIMATE && takeFixedPlans()) {
        if (auto p = make(kMeasuredRigor | FFTW_WISDOM_ONLY)) return p;
    }
    return make(rigor);
}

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
