// velorin-fft-plans STATE ARGS...: runs the console program with ARGS, its
// FFT plans measured by FFTW's patient planner, and keeps the wisdom
// measured so far in STATE (an FftPlanStore file, read first when it
// exists, so a series of runs adds to it). Used by scripts/make-fft-plans.sh
// to measure the fixed plans the kit builds in.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "app/ConsoleDriver.h"
#include "app/FftPlanStore.h"
#include "platform/FftWisdom.h"

using namespace velorin;

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: velorin-fft-plans STATE ARGS...\n");
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    const std::string state = argv[1];
    FftPlanStore store;
    store.openAt(state, stderr);
    fkUseMeasuredPlans(true, true);
    std::vector<char*> args{argv[0]};
    for (int i = 2; i < argc; ++i) args.push_back(argv[i]);
    int rc;
    {
        ConsoleDriver driver;
        rc = driver.run(static_cast<int>(args.size()), args.data());
    }
    if (!store.close(stderr)) {
        std::fprintf(stderr, "velorin-fft-plans: cannot write %s\n", state.c_str());
        return 1;
    }
    return rc;
}
