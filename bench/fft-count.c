// A counter of FFTW's transforms, loaded with LD_PRELOAD in front of a run
// of the program (bench/fft-floor.sh builds and uses it). It passes every
// plan creation and execution on to FFTW and counts the executions by the
// plan's kind and size; at exit it writes one line a kind and size:
//
//     <kind> <n> <howmany> <count>
//
// kind: r2c, c2r (real forward and inverse), r2r (halfcomplex), c2c (complex,
// forward or inverse), with an f or d prefix for single or double precision;
// howmany is the batch of a many-transform plan (1 for the one-transform
// plans). The lines go to the file named by VELORIN_FFT_COUNT_OUT, else to
// stderr. Plans made by other planner calls than these are counted as
// "other" with size 0. Each kind and size also gets a line
//
//     plan <kind> <n> <howmany> <plans made> <nanoseconds in the planner>
//
// (plans made during the run show planning on the audio path; the time is
// what planning costs at start-up).
//
// VELORIN_FFT_COUNT_CALLERS=1 also counts each execution's callers (the
// return addresses a few frames up, written as "caller <kind> <n> <count>
// <address>..." lines with the object file's offsets, for addr2line).
// VELORIN_FFT_COUNT_REPEATS=1 counts instead, by caller, the executions
// whose input a transform of the same kind and size took among the
// thread's last 64 (by a 64-bit hash of the input's bits): the spectra
// computed twice ("repeat ..." lines in the caller form: three frames of
// the repeating call, then three of the call that took the input first).
#define _GNU_SOURCE
#include <dlfcn.h>
#include <execinfo.h>
#include <fftw3.h>
#include <link.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

enum { kKeys = 256, kPlans = 1 << 14, kCallers = 1 << 14, kDepth = 6 };

struct Key {
    char kind[8];
    int n;
    int howmany;
    atomic_ullong count;
    atomic_ullong plans;
    atomic_ullong planNs;
};

struct PlanSlot {
    _Atomic(void*) plan;
    atomic_int key;
};

struct CallerSlot {
    atomic_ullong hash;
    int key;
    int repeat;
    void* frames[kDepth];
    atomic_ullong count;
};

static struct Key keys[kKeys];
static atomic_int keyCount;
static struct PlanSlot plans[kPlans];
static struct CallerSlot callers[kCallers];
static int countCallers = -1;
static int countRepeats = -1;
enum { kRecent = 64 };
static _Thread_local uint64_t recent[kRecent];
static _Thread_local void* recentFrames[kRecent][3];
static _Thread_local unsigned recentNext;
static _Thread_local int depth;
static atomic_flag keyLock = ATOMIC_FLAG_INIT;

static int keyOf(const char* kind, int n, int howmany)
{
    while (atomic_flag_test_and_set(&keyLock)) {
    }
    int found = -1;
    const int count = atomic_load(&keyCount);
    for (int i = 0; i < count; ++i) {
        if (keys[i].n == n && keys[i].howmany == howmany && strcmp(keys[i].kind, kind) == 0) found = i;
    }
    if (found < 0 && count < kKeys) {
        found = count;
        snprintf(keys[found].kind, sizeof keys[found].kind, "%s", kind);
        keys[found].n = n;
        keys[found].howmany = howmany;
        atomic_store(&keyCount, count + 1);
    }
    atomic_flag_clear(&keyLock);
    return found;
}

static size_t slotOf(const void* plan)
{
    return ((uintptr_t)plan >> 4) * 0x9E3779B97F4A7C15ull >> 50;  // 14 bits
}

static uint64_t nowNs(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (uint64_t)t.tv_sec * 1000000000ull + (uint64_t)t.tv_nsec;
}

static void remember(void* plan, const char* kind, int n, int howmany, uint64_t ns)
{
    if (!plan) return;
    const int key = keyOf(kind, n, howmany);
    if (key < 0) return;
    atomic_fetch_add(&keys[key].plans, 1);
    atomic_fetch_add(&keys[key].planNs, ns);
    for (size_t i = slotOf(plan), step = 0; step < kPlans; ++step, i = (i + 1) % kPlans) {
        void* held = atomic_load(&plans[i].plan);
        if (held == plan || held == NULL) {
            atomic_store(&plans[i].key, key);
            atomic_store(&plans[i].plan, plan);
            return;
        }
    }
}

static int keyOfPlan(const void* plan)
{
    for (size_t i = slotOf(plan), step = 0; step < kPlans; ++step, i = (i + 1) % kPlans) {
        void* held = atomic_load(&plans[i].plan);
        if (held == plan) return atomic_load(&plans[i].key);
        if (held == NULL) break;
    }
    return keyOf("other", 0, 1);
}

static void countCaller(int key, int repeat, void** given)
{
    void* frames[kDepth + 2];
    int got;
    if (given) {
        memcpy(frames + 2, given, kDepth * sizeof(void*));
        got = kDepth + 2;
    } else {
        got = backtrace(frames, kDepth + 2);
    }
    uint64_t hash = ((uint64_t)key * 2 + (uint64_t)repeat) * 0x100000001B3ull;
    for (int i = 2; i < got; ++i) hash = (hash ^ (uintptr_t)frames[i]) * 0x100000001B3ull;
    if (hash == 0) hash = 1;
    for (size_t i = hash % kCallers, step = 0; step < kCallers; ++step, i = (i + 1) % kCallers) {
        unsigned long long held = atomic_load(&callers[i].hash);
        if (held == 0) {
            unsigned long long expected = 0;
            if (atomic_compare_exchange_strong(&callers[i].hash, &expected, ~0ull)) {
                callers[i].key = key;
                callers[i].repeat = repeat;
                memset(callers[i].frames, 0, sizeof callers[i].frames);
                for (int f = 2; f < got; ++f) callers[i].frames[f - 2] = frames[f];
                atomic_store(&callers[i].hash, hash);
                held = hash;
            } else {
                held = expected;
            }
        }
        while (held == ~0ull) held = atomic_load(&callers[i].hash);
        if (held == hash) {
            atomic_fetch_add_explicit(&callers[i].count, 1, memory_order_relaxed);
            return;
        }
    }
}

// The values a transform reads: n real values, n / 2 + 1 complex ones for
// the complex-to-real kind, n complex ones for the complex kind.
static size_t inputBytes(const struct Key* k, int isDouble)
{
    const size_t value = isDouble ? sizeof(double) : sizeof(float);
    if (strstr(k->kind, "c2r")) return (size_t)(k->n / 2 + 1) * 2 * value * (size_t)k->howmany;
    if (strstr(k->kind, "c2c")) return (size_t)k->n * 2 * value * (size_t)k->howmany;
    return (size_t)k->n * value * (size_t)k->howmany;
}

// Counts a transform whose input one of the thread's last kRecent
// transforms of this key took, with both calls' callers.
static void countRepeat(int key, const void* input)
{
    const struct Key* k = &keys[key];
    if (!input || k->n <= 0) return;
    const unsigned char* p = (const unsigned char*)input;
    const size_t bytes = inputBytes(k, k->kind[0] == 'd');
    uint64_t h = 0xCBF29CE484222325ull ^ (uint64_t)key;
    size_t i = 0;
    for (; i + 8 <= bytes; i += 8) {
        uint64_t v;
        memcpy(&v, p + i, 8);
        h = (h ^ v) * 0x100000001B3ull;
        h ^= h >> 29;
    }
    for (; i < bytes; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
    if (h == 0) h = 1;
    void* frames[6];
    const int got = backtrace(frames, 6);
    void* mine[3] = {got > 3 ? frames[3] : NULL, got > 4 ? frames[4] : NULL, got > 5 ? frames[5] : NULL};
    for (unsigned r = 0; r < kRecent; ++r) {
        if (recent[r] != h) continue;
        void* both[kDepth] = {mine[0], mine[1], mine[2], recentFrames[r][0], recentFrames[r][1],
                              recentFrames[r][2]};
        countCaller(key, 1, both);
        return;
    }
    const unsigned slot = recentNext++ % kRecent;
    recent[slot] = h;
    memcpy(recentFrames[slot], mine, sizeof mine);
}

static void counted(const void* plan, const void* input)
{
    if (depth != 1) return;
    const int key = keyOfPlan(plan);
    if (key < 0) return;
    atomic_fetch_add_explicit(&keys[key].count, 1, memory_order_relaxed);
    if (countCallers < 0) {
        const char* env = getenv("VELORIN_FFT_COUNT_CALLERS");
        countCallers = env && env[0] == '1';
        env = getenv("VELORIN_FFT_COUNT_REPEATS");
        countRepeats = env && env[0] == '1';
    }
    if (countRepeats)
        countRepeat(key, input);
    else if (countCallers)
        countCaller(key, 0, NULL);
}

static void* next(const char* name)
{
    void* f = dlsym(RTLD_NEXT, name);
    if (!f) {
        fprintf(stderr, "fft-count: no %s\n", name);
        abort();
    }
    return f;
}

// One interposer a planner call: the outermost call of a thread records.
#define PLAN(ret, name, kind, n, howmany, params, args)        \
    ret name params                                            \
    {                                                          \
        static ret(*real) params;                              \
        if (!real) real = (ret(*) params)next(#name);          \
        ++depth;                                               \
        const uint64_t t0 = nowNs();                           \
        ret plan = real args;                                  \
        if (depth == 1) remember((void*)plan, kind, n, howmany, nowNs() - t0); \
        --depth;                                               \
        return plan;                                           \
    }

#define EXEC(name, params, args, plan, input)         \
    void name params                                  \
    {                                                 \
        static void(*real) params;                    \
        if (!real) real = (void(*) params)next(#name); \
        ++depth;                                      \
        counted((const void*)plan, (const void*)input); \
        real args;                                    \
        --depth;                                      \
    }

PLAN(fftwf_plan, fftwf_plan_dft_1d, "fc2c", n, 1, (int n, fftwf_complex* i, fftwf_complex* o, int s, unsigned f),
     (n, i, o, s, f))
PLAN(fftwf_plan, fftwf_plan_dft_r2c_1d, "fr2c", n, 1, (int n, float* i, fftwf_complex* o, unsigned f), (n, i, o, f))
PLAN(fftwf_plan, fftwf_plan_dft_c2r_1d, "fc2r", n, 1, (int n, fftwf_complex* i, float* o, unsigned f), (n, i, o, f))
PLAN(fftwf_plan, fftwf_plan_r2r_1d, "fr2r", n, 1, (int n, float* i, float* o, fftwf_r2r_kind k, unsigned f),
     (n, i, o, k, f))
PLAN(fftwf_plan, fftwf_plan_many_dft, "fc2c", rank == 1 ? n[0] : -rank, howmany,
     (int rank, const int* n, int howmany, fftwf_complex* i, const int* ie, int is, int id, fftwf_complex* o,
      const int* oe, int os, int od, int s, unsigned f),
     (rank, n, howmany, i, ie, is, id, o, oe, os, od, s, f))
PLAN(fftwf_plan, fftwf_plan_many_dft_r2c, "fr2c", rank == 1 ? n[0] : -rank, howmany,
     (int rank, const int* n, int howmany, float* i, const int* ie, int is, int id, fftwf_complex* o,
      const int* oe, int os, int od, unsigned f),
     (rank, n, howmany, i, ie, is, id, o, oe, os, od, f))
PLAN(fftwf_plan, fftwf_plan_many_dft_c2r, "fc2r", rank == 1 ? n[0] : -rank, howmany,
     (int rank, const int* n, int howmany, fftwf_complex* i, const int* ie, int is, int id, float* o,
      const int* oe, int os, int od, unsigned f),
     (rank, n, howmany, i, ie, is, id, o, oe, os, od, f))
PLAN(fftw_plan, fftw_plan_dft_1d, "dc2c", n, 1, (int n, fftw_complex* i, fftw_complex* o, int s, unsigned f),
     (n, i, o, s, f))
PLAN(fftw_plan, fftw_plan_dft_r2c_1d, "dr2c", n, 1, (int n, double* i, fftw_complex* o, unsigned f), (n, i, o, f))
PLAN(fftw_plan, fftw_plan_dft_c2r_1d, "dc2r", n, 1, (int n, fftw_complex* i, double* o, unsigned f), (n, i, o, f))
PLAN(fftw_plan, fftw_plan_r2r_1d, "dr2r", n, 1, (int n, double* i, double* o, fftw_r2r_kind k, unsigned f),
     (n, i, o, k, f))

// fftw(f)_execute's arrays are the plan's own: not hashed.
EXEC(fftwf_execute, (const fftwf_plan p), (p), p, NULL)
EXEC(fftwf_execute_dft, (const fftwf_plan p, fftwf_complex* i, fftwf_complex* o), (p, i, o), p, i)
EXEC(fftwf_execute_dft_r2c, (const fftwf_plan p, float* i, fftwf_complex* o), (p, i, o), p, i)
EXEC(fftwf_execute_dft_c2r, (const fftwf_plan p, fftwf_complex* i, float* o), (p, i, o), p, i)
EXEC(fftwf_execute_r2r, (const fftwf_plan p, float* i, float* o), (p, i, o), p, i)
EXEC(fftw_execute, (const fftw_plan p), (p), p, NULL)
EXEC(fftw_execute_dft, (const fftw_plan p, fftw_complex* i, fftw_complex* o), (p, i, o), p, i)
EXEC(fftw_execute_dft_r2c, (const fftw_plan p, double* i, fftw_complex* o), (p, i, o), p, i)
EXEC(fftw_execute_dft_c2r, (const fftw_plan p, fftw_complex* i, double* o), (p, i, o), p, i)
EXEC(fftw_execute_r2r, (const fftw_plan p, double* i, double* o), (p, i, o), p, i)

// An address as "object+offset", the offset in the form addr2line reads.
static void printAddress(FILE* out, void* address)
{
    Dl_info info;
    struct link_map* map = NULL;
    if (dladdr1(address, &info, (void**)&map, RTLD_DL_LINKMAP) && map && info.dli_fname) {
        fprintf(out, " %s+0x%lx", info.dli_fname, (unsigned long)((uintptr_t)address - map->l_addr - 1));
    } else {
        fprintf(out, " ?+%p", address);
    }
}

__attribute__((destructor)) static void report(void)
{
    const char* name = getenv("VELORIN_FFT_COUNT_OUT");
    FILE* out = name && name[0] ? fopen(name, "w") : stderr;
    if (!out) return;
    const int count = atomic_load(&keyCount);
    for (int i = 0; i < count; ++i) {
        const unsigned long long n = atomic_load(&keys[i].count);
        if (n) fprintf(out, "%s %d %d %llu\n", keys[i].kind, keys[i].n, keys[i].howmany, n);
        fprintf(out, "plan %s %d %d %llu %llu\n", keys[i].kind, keys[i].n, keys[i].howmany,
                (unsigned long long)atomic_load(&keys[i].plans), (unsigned long long)atomic_load(&keys[i].planNs));
    }
    for (size_t i = 0; i < kCallers; ++i) {
        const unsigned long long n = atomic_load(&callers[i].count);
        if (!n) continue;
        const struct Key* k = &keys[callers[i].key];
        fprintf(out, "%s %s %d %llu", callers[i].repeat ? "repeat" : "caller", k->kind, k->n, n);
        for (int f = 0; f < kDepth && callers[i].frames[f]; ++f) printAddress(out, callers[i].frames[f]);
        fputc('\n', out);
    }
    if (out != stderr) fclose(out);
}
