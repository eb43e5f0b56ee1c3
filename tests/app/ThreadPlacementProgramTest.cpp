// The CPU placement keys of the settings file reach the program's threads:
// music is piped through the program, and while the input is held open the
// threads' names and allowed CPUs are read from /proc. Each run starts on a
// chosen set of the test's CPUs (the program inherits the spawning thread's
// affinity, as under taskset): pinned entries put each named thread, the
// web server's among them, on its one CPU; entries at "Any" leave every
// thread on that set and never widen it; a mask that names none of its
// CPUs leaves the thread on the set and says so once. The output bytes
// never follow the placement.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "DriverTestSupport.h"
#include "support/WriteAll.h"

namespace velorin {

using namespace driver_test;

namespace {

std::vector<int> cpusOf(const cpu_set_t& set)
{
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
    return cpus;
}

cpu_set_t setOf(const std::vector<int>& cpus)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu : cpus) CPU_SET(cpu, &set);
    return set;
}

// "0-3,8" as a CPU set.
cpu_set_t parseCpuList(const std::string& text)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, ',')) {
        if (part.empty()) continue;
        const size_t dash = part.find('-');
        const int from = std::stoi(part.substr(0, dash));
        const int to = dash == std::string::npos ? from : std::stoi(part.substr(dash + 1));
        for (int cpu = from; cpu <= to && cpu < CPU_SETSIZE; ++cpu) CPU_SET(cpu, &set);
    }
    return set;
}

std::string listOf(const cpu_set_t& set)
{
    std::string text;
    for (int cpu : cpusOf(set)) text += (text.empty() ? "" : ",") + std::to_string(cpu);
    return text;
}

std::string trimmed(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

struct SeenThread {
    int tid = 0;
    std::string name;
    cpu_set_t cpus;
};

// Every thread of a process with its name and its Cpus_allowed_list.
std::vector<SeenThread> threadsOf(pid_t pid)
{
    std::vector<SeenThread> seen;
    const std::string dir = "/proc/" + std::to_string(pid) + "/task";
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return seen;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        SeenThread t;
        t.tid = std::atoi(e->d_name);
        t.name = trimmed(readText(dir + "/" + e->d_name + "/comm"));
        const std::string status = readText(dir + "/" + e->d_name + "/status");
        const size_t at = status.find("Cpus_allowed_list:");
        if (t.name.empty() || at == std::string::npos) continue;  // the thread ended meanwhile
        const size_t end = status.find('\n', at);
        t.cpus = parseCpuList(trimmed(status.substr(at + 18, end - at - 18)));
        seen.push_back(t);
    }
    closedir(d);
    return seen;
}

std::string describe(const std::vector<SeenThread>& threads)
{
    std::string text;
    for (const SeenThread& t : threads)
        text += "  " + t.name + " [" + std::to_string(t.tid) + "]: " + listOf(t.cpus) + "\n";
    return text;
}

// The program on piped input, started on the CPUs of `start`.
struct PipedRun {
    pid_t pid = -1;
    int input = -1;
};

PipedRun startOn(const cpu_set_t& start, const std::vector<std::string>& args, const std::string& outPath,
                 const std::string& errPath)
{
    PipedRun run;
    int in[2];
    if (pipe(in) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addclose(&actions, in[0]);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    std::vector<std::string> all{VELORIN_BINARY};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (const std::string& a : all) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The child takes the spawning thread's CPUs: spawn from a thread of
    // its own placed on them, leaving the test's threads as they are.
    std::thread spawner([&] {
        if (pthread_setaffinity_np(pthread_self(), sizeof start, &start) != 0) return;
        if (posix_spawn(&run.pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) run.pid = -1;
    });
    spawner.join();
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    if (run.pid <= 0) {
        close(in[1]);
        return run;
    }
    run.input = in[1];
    return run;
}

int waitExit(pid_t pid)
{
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Where a named thread must sit ("Name *": every name that begins so); the
// main thread sits on mainThread, threads of other names on others.
struct Expectation {
    std::map<std::string, cpu_set_t> named;
    cpu_set_t mainThread;
    cpu_set_t others;
};

// The faults of a look at the threads against the expectation; empty when
// every thread sits where it should and every named thread was seen.
std::string faultsOf(const std::vector<SeenThread>& threads, pid_t pid, const Expectation& want)
{
    std::string faults;
    std::map<std::string, bool> found;
    for (const SeenThread& t : threads) {
        // A name that ends in '*' stands for every name it begins.
        auto it = want.named.find(t.name);
        for (auto p = want.named.begin(); p != want.named.end() && it == want.named.end(); ++p)
            if (p->first.back() == '*' && t.name.rfind(p->first.substr(0, p->first.size() - 1), 0) == 0)
                it = p;
        const cpu_set_t& expected = it != want.named.end() ? it->second
                                                           : (t.tid == pid ? want.mainThread : want.others);
        if (it != want.named.end()) found[it->first] = true;
        if (!CPU_EQUAL(&expected, &t.cpus))
            faults += t.name + " on " + listOf(t.cpus) + ", not " + listOf(expected) + "\n";
    }
    for (const auto& [name, cpus] : want.named)
        if (!found[name]) faults += "no thread named \"" + name + "\"\n";
    return faults;
}

struct Outcome {
    int exitCode = -1;
    std::string faults;   // of the last look at the threads
    std::string threads;  // that look
    Bytes output;
    std::string err;
};

// Pipes the music through the program with the settings (and options): the first half,
// then looks at the threads until they sit as expected (at most ~20 s; the
// lanes follow their entries before each block, the main thread from its
// 101st hand-over), then the rest.
Outcome runPlaced(const std::string& tag, const cpu_set_t& start, const std::string& settings,
                  const Bytes& music, const Expectation& want, const std::vector<std::string>& options = {},
                  bool quiet = true)
{
    Outcome o;
    const std::string settingsPath = "tp-" + tag + ".vnx";
    const std::string outPath = "tp-" + tag + ".out.wav";
    const std::string errPath = "tp-" + tag + ".err";
    writeFile(settingsPath, Bytes(settings.begin(), settings.end()));
    std::vector<std::string> args;
    if (quiet) args.push_back("-q");
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"-", outPath, "-s", settingsPath});
    PipedRun run = startOn(start, args, outPath, errPath);
    if (run.pid <= 0) {
        o.faults = "the program did not start";
        return o;
    }
    const size_t half = music.size() / 2;
    bool fed = writeAll(run.input, music.data(), half);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::vector<SeenThread> threads = threadsOf(run.pid);
        o.faults = faultsOf(threads, run.pid, want);
        o.threads = describe(threads);
    } while (!o.faults.empty() && std::chrono::steady_clock::now() < end);
    fed = fed && writeAll(run.input, music.data() + half, music.size() - half);
    close(run.input);
    o.exitCode = waitExit(run.pid);
    if (!fed) o.faults += "the input could not be written\n";
    o.output = readFile(outPath);
    o.err = readText(errPath);
    return o;
}

// A TCP port of the loopback interface that was free a moment ago.
int freeLoopbackPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    int port = -1;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) == 0)
        port = ntohs(a.sin_port);
    close(fd);
    return port;
}

constexpr const char* kCommon = "[Velorin Configuration]\n"
                                "CPU preferences=Manual\n"
                                "CPU threads=2\n"
                                "Allow multicore processing (new)=1\n";

}  // namespace

TEST(ThreadPlacementProgram, EntriesPinTheirThreadsAndNeverTheAudio)
{
    cpu_set_t mine;
    ASSERT_EQ(sched_getaffinity(0, sizeof mine, &mine), 0);
    const std::vector<int> cpus = cpusOf(mine);
    if (cpus.size() < 2) GTEST_SKIP() << "the test process may use one CPU";
    // Up to four CPUs of the test's: the program's start set.
    const std::vector<int> used(cpus.begin(), cpus.begin() + std::min<size_t>(cpus.size(), 4));
    const cpu_set_t start = setOf(used);
    auto pick = [&](size_t i) { return used[i % used.size()]; };
    auto one = [](int cpu) { return setOf({cpu}); };

    const Bytes music = readFile(std::string(VELORIN_TEST_DATA) + "/music-a.wav");
    ASSERT_GT(music.size(), 1000000u);
    // The web server runs too (no request is sent): its accept thread and
    // workers follow the server entry.
    const int port = freeLoopbackPort();
    ASSERT_GT(port, 0);
    const std::vector<std::string> web{"-w", std::to_string(port)};

    // Every entry at "Any": every thread stays on the start set.
    Expectation any;
    any.mainThread = start;
    any.others = start;
    for (const char* name : {"Lane 0", "Lane 1", "Lane 0 ch 1", "Lane 1 ch 1", "CollectThread", "RdsSync",
                             "Server", "Server worker *"})
        any.named[name] = start;
    const std::string anySettings =
        std::string(kCommon) + "Affinity Processing main - list=Any\nAffinity Processing main - list 2=Any\n"
                               "Affinity Processing secondary - list=Any\n"
                               "Affinity Processing secondary - list 2=Any\n"
                               "Affinity Recombine - list=Any\nAffinity Input - list=Any\n"
                               "Affinity Server - list=Any\nNo affinities=0\n";
    const Outcome unpinned = runPlaced("any", start, anySettings, music, any, web);
    ASSERT_EQ(unpinned.exitCode, 0) << unpinned.err;
    EXPECT_EQ(unpinned.faults, "") << unpinned.threads;
    ASSERT_GT(unpinned.output.size(), music.size() / 2);

    // Each entry on one CPU of the start set; the main thread (the
    // framework's calling thread) follows the recombination entry.
    Expectation pinnedWant;
    pinnedWant.named = {{"Lane 0", one(pick(0))},        {"Lane 1", one(pick(1))},
                        {"Lane 0 ch 1", one(pick(2))},   {"Lane 1 ch 1", one(pick(3))},
                        {"CollectThread", one(pick(1))}, {"RdsSync", one(pick(0))},
                        {"Server", one(pick(2))},        {"Server worker *", one(pick(2))}};
    pinnedWant.mainThread = one(pick(1));
    pinnedWant.others = start;
    const std::string pinnedSettings = std::string(kCommon) + "No affinities=0\n" +
                                       "Affinity Processing main - list=" + std::to_string(pick(0)) +
                                       "\nAffinity Processing main - list 2=" + std::to_string(pick(1)) +
                                       "\nAffinity Processing secondary - list=" + std::to_string(pick(2)) +
                                       "\nAffinity Processing secondary - list 2=" + std::to_string(pick(3)) +
                                       "\nAffinity Recombine - list=" + std::to_string(pick(1)) +
                                       "\nAffinity Input - list=" + std::to_string(pick(0)) +
                                       "\nAffinity Server - list=" + std::to_string(pick(2)) + "\n";
    const Outcome pinned = runPlaced("pinned", start, pinnedSettings, music, pinnedWant, web);
    ASSERT_EQ(pinned.exitCode, 0) << pinned.err;
    EXPECT_EQ(pinned.faults, "") << pinned.threads;
    EXPECT_TRUE(pinned.output == unpinned.output) << "the placement changed the output bytes";
}

// The GUI entry, by number or by mask, moves no thread: the program runs no
// GUI thread, and its web threads follow the server entry. The lane and the
// server entries, pinned beside it, show that the placement has been applied
// when the threads are looked at. (The entries of a low-latency chain's
// workers and collect thread have no key and no thread: the program builds
// no such chain.)
TEST(ThreadPlacementProgram, TheGuiEntryPlacesNoThread)
{
    cpu_set_t mine;
    ASSERT_EQ(sched_getaffinity(0, sizeof mine, &mine), 0);
    const std::vector<int> cpus = cpusOf(mine);
    if (cpus.size() < 3) GTEST_SKIP() << "the test process may use fewer than three CPUs";
    const std::vector<int> used(cpus.begin(), cpus.begin() + std::min<size_t>(cpus.size(), 4));
    const cpu_set_t start = setOf(used);
    const int lane = used[0], gui = used[1], server = used[2];
    const Bytes music = readFile(std::string(VELORIN_TEST_DATA) + "/music-a.wav");

    Expectation want;
    want.named = {
        {"Lane 0", setOf({lane})}, {"Server", setOf({server})}, {"Server worker *", setOf({server})}};
    want.mainThread = start;
    want.others = start;
    const std::string rest =
        std::string(kCommon) + "No affinities=0\n" +
        "Affinity Processing main - list=" + std::to_string(lane) +
        "\nAffinity Processing main - list 2=Any\nAffinity Processing secondary - list=Any\n"
        "Affinity Processing secondary - list 2=Any\nAffinity Recombine - list=Any\n"
        "Affinity Input - list=Any\nAffinity Server - list=" +
        std::to_string(server) + "\n";
    char mask[32];
    std::snprintf(mask, sizeof mask, "%llX", 1ull << gui);
    const struct {
        const char* tag;
        std::string lines;
    } forms[] = {{"gui-cpu", "Affinity GUI - list=" + std::to_string(gui) + "\n"},
                 {"gui-mask", std::string("Affinity GUI - list=Use mask\nAffinity GUI=") + mask + "\n"}};
    for (const auto& form : forms) {
        SCOPED_TRACE(form.tag);
        const int port = freeLoopbackPort();
        ASSERT_GT(port, 0);
        const Outcome o = runPlaced(form.tag, start, rest + form.lines, music, want,
                                    {"-w", std::to_string(port)});
        ASSERT_EQ(o.exitCode, 0) << o.err;
        EXPECT_EQ(o.faults, "") << o.threads;
    }
}

TEST(ThreadPlacementProgram, AMaskOfNoStartCpuKeepsTheStartSetAndSaysSoOnce)
{
    cpu_set_t mine;
    ASSERT_EQ(sched_getaffinity(0, sizeof mine, &mine), 0);
    const std::vector<int> cpus = cpusOf(mine);
    if (cpus.size() < 2) GTEST_SKIP() << "the test process may use one CPU";
    // The program starts on the first CPU alone (a run under taskset); the
    // mask names the second, which the program may not use.
    const cpu_set_t start = setOf({cpus[0]});
    char mask[32];
    std::snprintf(mask, sizeof mask, "%llX", 1ull << cpus[1]);
    const Bytes music = readFile(std::string(VELORIN_TEST_DATA) + "/music-a.wav");

    Expectation want;
    want.mainThread = start;
    want.others = start;
    for (const char* name : {"Lane 0", "CollectThread", "RdsSync"}) want.named[name] = start;
    const std::string settings = std::string(kCommon) +
                                 "No affinities=0\nAffinity Recombine - list=Use mask\n" +
                                 "Affinity Recombine=" + mask + "\nAffinity Input - list=Use mask\n" +
                                 "Affinity Input=" + mask + "\nAffinity Processing main - list=Use mask\n" +
                                 "Affinity Processing main=" + mask + "\n";
    // One line for the thread objects (the collect thread, the main thread
    // and "RdsSync" share it), one for the lanes; none in a quiet run.
    for (const bool quiet : {false, true}) {
        SCOPED_TRACE(quiet ? "with -q" : "without -q");
        const Outcome o = runPlaced(quiet ? "outside-quiet" : "outside", start, settings, music, want, {},
                                    quiet);
        ASSERT_EQ(o.exitCode, 0) << o.err;
        EXPECT_EQ(o.faults, "") << o.threads;
        EXPECT_GT(o.output.size(), music.size() / 2) << o.err;
        size_t lines = 0;
        for (size_t at = o.err.find("names no processor"); at != std::string::npos;
             at = o.err.find("names no processor", at + 1))
            ++lines;
        EXPECT_EQ(lines, quiet ? 0u : 2u) << o.err;
    }
}

}  // namespace velorin
