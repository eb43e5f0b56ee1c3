// The measured FFT plans kept in the user's cache folder (the benchmarks'
// plans): the first cycle measures and says so, later ones take the stored
// wisdom silently, and a corrupt or foreign file is ignored and written
// anew. The program itself measures none: it runs the kit's fixed plans.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "DriverTestSupport.h"
#include "app/FftPlanStore.h"
#include "platform/FftKit.h"
#include "platform/FftWisdom.h"

namespace velorin {

using namespace driver_test;

namespace {

std::string captured(FILE* f)
{
    fflush(f);
    rewind(f);
    std::string s;
    int c;
    while ((c = fgetc(f)) != EOF) s.push_back(static_cast<char>(c));
    return s;
}

// One store cycle with a spec made in between, as the program makes its
// specs; returns what the store printed.
std::string storeCycle(int order)
{
    FILE* out = tmpfile();
    FftPlanStore store;
    store.open(out);
    FkFftSpec32* spec = nullptr;
    EXPECT_EQ(fkFftInit32(&spec, order), fkOk);
    fkFftFree32(spec);
    EXPECT_TRUE(store.close(out));
    fkUseMeasuredPlans(false);
    const std::string text = captured(out);
    fclose(out);
    return text;
}

}  // namespace

TEST(FftPlanStore, MeasuresOnceKeepsWisdomAndRewritesBadFiles)
{
    const std::string cache = std::string(getenv("HOME")) + "/cache-a";
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    const std::string path = FftPlanStore::wisdomPath();
    EXPECT_EQ(path, cache + "/velorin/fft-wisdom");

    // No file: measured, said, stored in a folder only the user can enter.
    std::string said = storeCycle(11);
    EXPECT_TRUE(contains(said, "Measuring the FFT plans of this machine")) << said;
    EXPECT_TRUE(contains(said, "FFT plans measured in")) << said;
    struct stat st;
    ASSERT_EQ(stat((cache + "/velorin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const std::string stored = readText(path);
    EXPECT_EQ(stored.rfind(FftPlanStore::machineLine(), 0), 0u);

    // Stored wisdom: taken silently.
    said = storeCycle(11);
    EXPECT_EQ(said, "");

    // A corrupt file and another machine's file: ignored, measured again
    // and replaced by this machine's wisdom.
    const std::string otherMachine = "velorin fft wisdom 1; another library; another processor\n" +
                                     stored.substr(FftPlanStore::machineLine().size());
    for (const std::string& bad : {std::string("(fftw-3.3 garbage"), otherMachine}) {
        writeFile(path, Bytes(bad.begin(), bad.end()));
        said = storeCycle(12);
        EXPECT_TRUE(contains(said, "Measuring the FFT plans")) << said;
        EXPECT_EQ(readText(path).rfind(FftPlanStore::machineLine(), 0), 0u);
        EXPECT_EQ(storeCycle(12), "");
    }
    unsetenv("XDG_CACHE_HOME");
}

// The program plans by estimate, whatever the cache holds: a run with an
// empty cache folder measures nothing and gives the bytes of a run without
// any cache folder (measured plans are picked by timing and round
// differently from run to run). The spectral repair stages are
// transform-heavy.
TEST(FftPlanStore, ProgramOutputIsTheSameWithOrWithoutACache)
{
    const std::string home = getenv("HOME");
    const std::string cache = home + "/cache-b";
    const std::string settings = "[Declipper]\nEnabled=1\n[Delossifier]\nEnabled=1\n[PNR]\nEnabled=1\n"
                                 "[FM Hiss]\nEnabled=1\n";
    writeFile("plans.vnx", Bytes(settings.begin(), settings.end()));
    writeFile("plans.raw", encodeSamples(testSignal(20000), 32, true));
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    const RunResult cached = velorin({"-b", "32f", "plans.raw", "plans-1.raw", "-s", "plans.vnx"});
    unsetenv("XDG_CACHE_HOME");
    unsetenv("HOME");
    const RunResult none = velorin({"-b", "32f", "plans.raw", "plans-2.raw", "-s", "plans.vnx"});
    setenv("HOME", home.c_str(), 1);
    ASSERT_EQ(cached.exitCode, 0) << cached.err;
    ASSERT_EQ(none.exitCode, 0) << none.err;
    EXPECT_FALSE(contains(cached.err, "Measuring")) << cached.err;
    struct stat st;
    EXPECT_NE(stat((cache + "/velorin/fft-wisdom").c_str(), &st), 0);
    EXPECT_TRUE(readFile("plans-1.raw") == readFile("plans-2.raw"));
}

// A cache folder the program cannot write (here a path through a regular
// file, which no user can create): the plans go to the private temporary
// folder and are kept there; where that cannot be written either, the run
// says so and measures nothing, instead of measuring again every run.
TEST(FftPlanStore, UnwritableCacheFallsBackOrMeasuresNothing)
{
    const std::string home = getenv("HOME");
    writeFile(home + "/not-a-folder", Bytes{'x'});
    setenv("XDG_CACHE_HOME", (home + "/not-a-folder").c_str(), 1);
    const std::string temporary = home + "/tmp-c";
    ASSERT_EQ(mkdir(temporary.c_str(), 0755), 0);
    setenv("TMPDIR", temporary.c_str(), 1);

    EXPECT_EQ(FftPlanStore::fallbackWisdomPath(),
              temporary + "/velorin-" + std::to_string(getuid()) + "/fft-wisdom");
    std::string said = storeCycle(10);
    EXPECT_TRUE(contains(said, "Measuring the FFT plans")) << said;
    EXPECT_TRUE(contains(said, FftPlanStore::fallbackWisdomPath())) << said;
    EXPECT_EQ(readText(FftPlanStore::fallbackWisdomPath()).rfind(FftPlanStore::machineLine(), 0), 0u);
    struct stat st;
    ASSERT_EQ(stat((temporary + "/velorin-" + std::to_string(getuid())).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(storeCycle(10), "");

    // A temporary folder of the same name that others may enter is not
    // trusted; with no other place, nothing is measured and that is said.
    const std::string shared = home + "/tmp-d";
    ASSERT_EQ(mkdir(shared.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((shared + "/velorin-" + std::to_string(getuid())).c_str(), 0777), 0);
    ASSERT_EQ(chmod((shared + "/velorin-" + std::to_string(getuid())).c_str(), 0777), 0);
    setenv("TMPDIR", shared.c_str(), 1);
    FILE* out = tmpfile();
    FftPlanStore store;
    store.open(out);
    const int measuredBefore = fkPlansMeasured();
    FkFftSpec32* spec = nullptr;
    EXPECT_EQ(fkFftInit32(&spec, 9), fkOk);
    fkFftFree32(spec);
    EXPECT_EQ(fkPlansMeasured(), measuredBefore);
    EXPECT_TRUE(store.close(out));
    said = captured(out);
    fclose(out);
    EXPECT_TRUE(contains(said, "cannot be kept")) << said;
    EXPECT_FALSE(contains(said, "Measuring")) << said;
    unsetenv("TMPDIR");
    unsetenv("XDG_CACHE_HOME");
}

}  // namespace velorin
