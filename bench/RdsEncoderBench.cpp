// The RDS encoder on the bit clock: one second of 192 kHz composite is
// 19,000 pilot cycles, 1,187.5 bits of each stream and about 11.4 groups of
// the main stream, built from the default texts with RadioText, clock time,
// PTYN, long PS, AF and one EON item on, the RDS2 streams sending zeros.
// "x_realtime" is the speed against real time, "ns_per_group" the time per
// main-stream group (bit clock included).
#include <benchmark/benchmark.h>

#include <cstdint>

#include "core/AlignedAlloc.h"
#include "fm/RdsDefaultTexts.h"
#include "fm/RdsEncoder.h"
#include "fm/RdsGenerator.h"

namespace velorin {

namespace {

void BM_RdsBitClockAndGroups(benchmark::State& state)
{
    AlignedPtr<RdsGenerator> generator = makeAligned<RdsGenerator>();
    generator->createEncoder();
    generator->initDefaults();
    RdsEncoder& e = *generator->encoder();
    e.setPi(0x1234);
    e.setTextTemplate(kRdsTextPs, kRdsDefaultPsTemplate);
    e.setTextTemplate(kRdsTextRadioText, kRdsDefaultRadioTextTemplate);
    e.setRadioTextEnabled(true);
    e.setClockTimeEnabled(true);
    e.setPtynEnabled(true);
    e.setTextTemplate(kRdsTextPtyn, "NEWSFLSH");
    e.setLongPsEnabled(true);
    e.setLongPsText(kRdsLongPs, "Velorin FM");
    for (int32_t n = 0; n < 5; ++n) e.setAfA(n, 10 + 20 * n);
    e.setEonEnabled(true);
    e.setEonItemEnabled(0, true);
    e.setEonItemPs(0, 0, "OTHER FM");
    e.setEonItemPi(0, 0, 0xC3A1);
    e.waitForWorkers(5000);
    generator->setRdsEnabled(true);
    generator->setRate(192000.0f);
    for (auto _ : state) {
        for (int32_t cycle = 0; cycle < 19000; ++cycle) generator->advanceBitClock(1);
        benchmark::ClobberMemory();
    }
    int64_t groups = 0;
    for (int32_t code = 0; code < 32; ++code) groups += e.groupCount(code / 2, code % 2);
    const double seconds = static_cast<double>(state.iterations());
    state.counters["x_realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
    state.counters["ns_per_group"] = benchmark::Counter(
        static_cast<double>(groups) * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RdsBitClockAndGroups)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace velorin
