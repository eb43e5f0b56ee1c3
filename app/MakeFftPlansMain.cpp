// velorin-fft-plans STATE ARGS...: runs the console program with ARGS, its
// FFT plans measured, and keeps the wisdom measured so far in STATE (read
// first when it exists, so a series of runs adds to it). Used by
// scripts/make-fft-plans.sh to measure the fixed plans the kit builds in.
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/ConsoleDriver.h"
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
    fkUseMeasuredPlans(true);
    {
        std::ifstream in(state, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!text.empty() && !fkImportWisdom(text)) {
            std::fprintf(stderr, "velorin-fft-plans: %s is not wisdom of this FFT library\n", state.c_str());
            return 1;
        }
    }
    std::vector<char*> args{argv[0]};
    for (int i = 2; i < argc; ++i) args.push_back(argv[i]);
    int rc;
    {
        ConsoleDriver driver;
        rc = driver.run(static_cast<int>(args.size()), args.data());
    }
    const std::string wisdom = fkExportWisdom();
    const std::string temporary = state + ".new";
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << wisdom;
    out.close();
    if (wisdom.empty() || !out || std::rename(temporary.c_str(), state.c_str()) != 0) {
        std::fprintf(stderr, "velorin-fft-plans: cannot write %s\n", state.c_str());
        return 1;
    }
    return rc;
}
