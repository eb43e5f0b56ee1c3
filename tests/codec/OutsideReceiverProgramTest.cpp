// The program's codec stream as an outside receiver reads it: build/velorin
// at 192 kHz with FM, stereo and RDS streams music, paced to real time, to
// a UDP listener on the loopback; the receiver of tests/codec/receiver
// (which shares no code with the encoder) turns the packets back into a
// 192 kHz multiplex, which must match the program's own --mpx in its mono
// sum and its stereo difference over the whole run, and whose RDS the
// suite's RDS decoder reads. The same for every stream version and form,
// with lost packets restored from the redundancy packets. The receiver's
// own sources reach no encoder header (checked below).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/DriverTestSupport.h"
#include "tests/codec/receiver/StreamReceiver.h"
#include "tests/support/MusicFiles.h"
#include "tests/support/SincLowPass.h"
#include "tests/support/RdsTestDecoder.h"

namespace velorin {
namespace {

using namespace driver_test;

constexpr double kRate = 192000.0;

struct Listener {
    Listener()
    {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
            socklen_t length = sizeof a;
            getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
            port = ntohs(a.sin_port);
        }
        // Room for seconds of the stream (the kernel may grant less: the
        // size granted is kept), and the count of datagrams the full buffer
        // turned away with every datagram taken.
        const int buffer = 8 << 20;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
        socklen_t length = sizeof receiveBuffer;
        getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, &length);
        const int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_RXQ_OVFL, &on, sizeof on);
    }
    ~Listener() { close(fd); }
    std::vector<uint8_t> receive(int ms)
    {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) return {};
        std::vector<uint8_t> d(4096);
        iovec io{d.data(), d.size()};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(uint32_t))];
        msghdr message{};
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t n = recvmsg(fd, &message, 0);
        if (n <= 0) return {};
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c))
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SO_RXQ_OVFL)
                std::memcpy(&overflowed, CMSG_DATA(c), sizeof overflowed);
        d.resize(static_cast<size_t>(n));
        return d;
    }
    int fd = -1;
    int port = 0;
    int receiveBuffer = 0;
    uint32_t overflowed = 0;  // datagrams lost to a full receive buffer
};

pid_t spawnWithPipe(const std::vector<std::string>& args, int* input, const std::string& errPath)
{
    int fds[2];
    if (pipe(fds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[0]);
    *input = fds[1];
    return pid;
}

std::vector<float> readMonoFloatWave(const std::string& path)
{
    const Bytes wav = readFile(path);
    std::vector<float> x;
    for (size_t at = 12; at + 8 <= wav.size();) {
        const uint32_t size = wav[at + 4] | wav[at + 5] << 8 | wav[at + 6] << 16 |
                              static_cast<uint32_t>(wav[at + 7]) << 24;
        if (std::memcmp(&wav[at], "data", 4) == 0) {
            x.resize(std::min<size_t>(size, wav.size() - at - 8) / 4);
            std::memcpy(x.data(), &wav[at + 8], 4 * x.size());
            break;
        }
        at += 8 + size + (size & 1);
    }
    return x;
}

constexpr const char* kBaseSettings =
    "[FM Transmitter]\nEnabled=1\nStereo encoder enabled=1\nRDS encoder enabled=1\nPre-emphasize=0\n"
    "RDS PI=C0DE\nRDS PS text=VELORIN\nRDS RadioText Enabled=1\nRDS RadioText text=Heard by an outside "
    "receiver\n"
    "[Quandor Corvex]\nQuandor Corvex Enabled=1\nQuandor Corvex Rate limiter=512\nQuandor Corvex Enabled "
    "0=1\n"
    "Quandor Corvex IP 0=127.0.0.1\n";

struct StreamRun {
    std::vector<std::vector<uint8_t>> packets;  // as they came
    std::vector<float> mpx;
    std::string error;
    std::string log;  // the program's standard error, its codec log included
    uint32_t captureLost = 0;
    int receiveBuffer = 0;
};

// The program streams `seconds` of music (a, then b), paced to real time.
StreamRun streamMusic(const std::string& name, const std::string& extraSettings, double seconds)
{
    StreamRun run;
    Listener listener;
    const std::string settings = name + ".vnx", out = name + "-out.wav", mpx = name + "-mpx.wav",
                      err = name + ".err";
    const std::string text = std::string(kBaseSettings) +
                             "Quandor Corvex Port 0=" + std::to_string(listener.port) + "\n" + extraSettings;
    writeFile(settings, Bytes(text.begin(), text.end()));
    std::vector<float> music;
    for (const char* file : {"music-a.wav", "music-b.wav"}) {
        const std::vector<float> m = readStereoWave(std::string(VELORIN_TEST_DATA) + "/" + file);
        music.insert(music.end(), m.begin(), m.end());
    }
    const size_t wanted = static_cast<size_t>(2.0 * seconds * 44100.0);
    while (music.size() < wanted) music.insert(music.end(), music.begin(), music.end());
    music.resize(wanted);
    const std::vector<float> up = resampleStereo(music, 44100, 192000);
    std::vector<double> values(up.size());
    for (size_t i = 0; i < up.size(); ++i) values[i] = std::clamp(0.7 * up[i] / 32768.0, -1.0, 1.0);
    Bytes whole = makeWave(encodeSamples(values, 16, false), 16, false, false).whole();
    const uint32_t rate = 192000, byteRate = rate * 4;
    for (int k = 0; k < 4; ++k) {
        whole[24 + k] = static_cast<uint8_t>(rate >> (8 * k));
        whole[28 + k] = static_cast<uint8_t>(byteRate >> (8 * k));
    }
    std::vector<std::vector<uint8_t>> packets;
    std::atomic<size_t> count{0};
    std::atomic<bool> stop{false};
    std::thread receiver([&] {
        while (!stop.load()) {
            std::vector<uint8_t> p = listener.receive(100);
            if (!p.empty()) {
                packets.push_back(std::move(p));
                ++count;
            }
        }
    });
    int input = -1;
    // Not quiet: the codec log tells which redundancy packets the rate
    // limiter dropped.
    std::vector<std::string> args = {VELORIN_BINARY, "-", out, "-s", settings, "--mpx", mpx};
    const pid_t pid = spawnWithPipe(args, &input, err);
    if (pid <= 0) {
        stop = true;
        receiver.join();
        run.error = "no program";
        return run;
    }
    signal(SIGPIPE, SIG_IGN);
    const size_t head = whole.size() - values.size() * 2;
    const size_t tenth = static_cast<size_t>(kRate / 10) * 4, piece = tenth / 10;
    bool writable = write(input, whole.data(), head + tenth) == static_cast<ssize_t>(head + tenth);
    size_t sent = tenth;
    for (int k = 0; k < 3000 && count.load() == 0; ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto start = std::chrono::steady_clock::now();
    for (int k = 1; writable && head + sent < whole.size(); ++k) {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(10 * k));
        const size_t n = std::min(piece, whole.size() - head - sent);
        writable = write(input, whole.data() + head + sent, n) == static_cast<ssize_t>(n);
        sent += n;
    }
    close(input);
    int status = 0;
    waitpid(pid, &status, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    stop = true;
    receiver.join();
    run.log = readText(err);
    if (!writable || !WIFEXITED(status) || WEXITSTATUS(status) != 0) run.error = run.log;
    run.packets = std::move(packets);
    run.captureLost = listener.overflowed;
    run.receiveBuffer = listener.receiveBuffer;
    run.mpx = readMonoFloatWave(mpx);
    // VELORIN_SHOW_ERR: the program's messages, for a run that fails.
    if (std::getenv("VELORIN_SHOW_ERR")) std::fprintf(stderr, "%s\n", run.log.c_str());
    for (const std::string& f : {settings, out, mpx, err}) unlink(f.c_str());
    return run;
}


struct Comparison {
    double mono = 0.0, stereo = 0.0, worstSecondMono = 1e9, worstSecondStereo = 1e9;
    size_t lead = 0;
};

// The rebuilt multiplex against the program's: the lead of the stream over
// the multiplex file from the mono sum and the pilot, then the mono sum and
// the stereo difference (demodulated with the stream's pilot phase) of both,
// low-passed, at every fifth sample of the run after its first 0.3 s.
Comparison compare(const receiver::DecodedStream& s, const std::vector<float>& rebuilt,
                   const std::vector<float>& mpx)
{
    Comparison c;
    const std::vector<double> x(mpx.begin(), mpx.end());
    const std::vector<float>& p0 = s.planes[0];
    const std::vector<float>& p1 = s.planes[1];
    const size_t probeFrom = static_cast<size_t>(0.5 * 38400.0), probeCount = 6000;
    if (p0.size() < probeFrom + probeCount + 20000 || x.size() < 200000) return c;
    double best = -1e300;
    for (size_t k = 0; k < 5 * 19200; ++k) {
        double dot = 0.0, e = 0.0;
        for (size_t j = probeFrom; j < probeFrom + probeCount; ++j) {
            if (5 * j < k || 5 * j - k >= x.size()) continue;
            const double v = x[5 * j - k];
            dot += v * (p0[j] + p1[j]);
            e += v * v;
        }
        const double score = e > 0.0 ? dot / std::sqrt(e) : 0.0;
        if (score > best) {
            best = score;
            c.lead = k;
        }
    }
    const size_t coarse = c.lead;
    best = -1e300;
    for (size_t k = coarse > 8 ? coarse - 8 : 0; k <= coarse + 8; ++k) {
        double dot = 0.0;
        for (size_t t = 0; t < 96000 && t + k < rebuilt.size() && t < x.size(); ++t)
            dot += x[t] * std::sin(2.0 * M_PI * receiver::pilotPhaseAt(s, t + k));
        if (dot > best) {
            best = dot;
            c.lead = k;
        }
    }
    const size_t frames = std::min(x.size(), rebuilt.size() - c.lead);
    std::vector<double> ours(frames), theirs(frames), oursProduct(frames), theirsProduct(frames);
    for (size_t t = 0; t < frames; ++t) {
        const double carrier = 2.0 * std::sin(4.0 * M_PI * receiver::pilotPhaseAt(s, t + c.lead));
        ours[t] = rebuilt[t + c.lead];
        theirs[t] = x[t];
        oursProduct[t] = ours[t] * carrier;
        theirsProduct[t] = x[t] * carrier;
    }
    const std::vector<double> h = sincLowPass(15500.0, 255, kRate);
    double signal[2] = {0, 0}, noise[2] = {0, 0};
    double secondSignal[2] = {0, 0}, secondNoise[2] = {0, 0};
    size_t inSecond = 0;
    for (size_t t = static_cast<size_t>(0.3 * kRate); t + 400 < frames; t += 5) {
        const double m = filteredAt(theirs, h, static_cast<int64_t>(t)),
                     mo = filteredAt(ours, h, static_cast<int64_t>(t));
        const double d = filteredAt(theirsProduct, h, static_cast<int64_t>(t)),
                     dO = filteredAt(oursProduct, h, static_cast<int64_t>(t));
        const double add[4] = {m * m, (mo - m) * (mo - m), d * d, (dO - d) * (dO - d)};
        signal[0] += add[0];
        noise[0] += add[1];
        signal[1] += add[2];
        noise[1] += add[3];
        secondSignal[0] += add[0];
        secondNoise[0] += add[1];
        secondSignal[1] += add[2];
        secondNoise[1] += add[3];
        if (++inSecond == 38400) {
            c.worstSecondMono = std::min(c.worstSecondMono,
                                         10.0 * std::log10(secondSignal[0] / secondNoise[0]));
            c.worstSecondStereo = std::min(c.worstSecondStereo,
                                           10.0 * std::log10(secondSignal[1] / secondNoise[1]));
            secondSignal[0] = secondSignal[1] = secondNoise[0] = secondNoise[1] = 0.0;
            inSecond = 0;
        }
    }
    c.mono = 10.0 * std::log10(signal[0] / noise[0]);
    c.stereo = 10.0 * std::log10(signal[1] / noise[1]);
    return c;
}

// The main RDS stream of a multiplex whose 57 kHz carrier is sin(3 theta)
// of the stream's pilot phase: demodulated, each bit period correlated
// with one sine period at the best bit timing, differentially decoded.
rdstest::Receiver readRds(const receiver::DecodedStream& s, const std::vector<float>& x)
{
    const std::vector<double> h = sincLowPass(3000.0, 255, kRate);
    std::vector<double> product(x.size());
    for (size_t t = 0; t < x.size(); ++t)
        product[t] = 2.0 * x[t] * std::sin(6.0 * M_PI * receiver::pilotPhaseAt(s, t));
    std::vector<double> b(x.size() > h.size() ? x.size() - h.size() : 0);
    for (size_t j = 0; j < b.size(); ++j) {
        double v = 0.0;
        for (size_t k = 0; k < h.size(); ++k) v += h[k] * product[j + k];
        b[j] = v;
    }
    const double period = kRate / 1187.5;
    const int32_t p = static_cast<int32_t>(std::lround(period));
    const int64_t bits = b.size() > static_cast<size_t>(2 * p)
                             ? static_cast<int64_t>((b.size() - 2 * p) / period)
                             : 0;
    auto symbols = [&](double offset, int64_t count, std::vector<double>* out) {
        double energy = 0.0;
        for (int64_t k = 0; k < count; ++k) {
            const int64_t start = static_cast<int64_t>(std::lround(offset + k * period));
            double c = 0.0;
            for (int32_t j = 0; j < p; ++j)
                c += b[static_cast<size_t>(start + j)] * std::sin(2.0 * M_PI * j / period);
            energy += std::fabs(c);
            if (out) out->push_back(c);
        }
        return energy;
    };
    double best = 0.0, bestOffset = 0.0;
    for (int32_t offset = 0; offset < p; ++offset) {
        const double e = symbols(offset, std::min<int64_t>(bits, 1000), nullptr);
        if (e > best) {
            best = e;
            bestOffset = offset;
        }
    }
    std::vector<double> c;
    symbols(bestOffset, bits, &c);
    std::vector<uint8_t> decoded;
    for (size_t k = 1; k < c.size(); ++k) decoded.push_back((c[k] > 0.0) != (c[k - 1] > 0.0) ? 1 : 0);
    rdstest::Receiver r;
    int64_t index = 0;
    for (const rdstest::Group& g : rdstest::decodeGroups(decoded, true).groups) r.feed(g, index++);
    return r;
}

// The redundancy groups of a capture in stream order. The groups follow
// one another (k data packets each, from the stream's first one on), so a
// group none of whose redundancy packets came is still found from its
// neighbours' frame counters.
struct GroupView {
    uint32_t first = 0;
    size_t held = 0;         // of its k data packets
    std::set<int> recovery;  // the indices of its redundancy packets that came
    std::string arrivals;    // where its packets came in the capture
};

struct Groups {
    int k = 0, m = 0;
    uint32_t step = 0;
    uint32_t origin = 0;  // the first counter of the first group
    std::vector<GroupView> list;
    // Redundancy packets missing in the groups the capture holds data of,
    // before the last one that came: the rate limiter says its drops when
    // the next redundancy packet goes out, and the program's exit may
    // discard what is still queued.
    size_t missing = 0;
    size_t foreign = 0;  // redundancy packets that name no group of the stream
    std::string table;   // a line per group, for a run that fails

    // The group of a data packet's counter, -1 outside the list.
    int64_t groupOf(uint32_t counter) const
    {
        if (k == 0) return -1;
        const int64_t span = static_cast<int64_t>(k) * step;
        const int64_t at = static_cast<int32_t>(counter - origin);
        const int64_t n = at >= 0 ? at / span : -1;
        return n < static_cast<int64_t>(list.size()) ? n : -1;
    }
};

Groups captureGroups(const std::vector<std::vector<uint8_t>>& packets)
{
    Groups g;
    std::vector<std::pair<receiver::RecoveryHeader, size_t>> recovery;
    std::vector<std::pair<uint32_t, size_t>> data;
    for (size_t i = 0; i < packets.size(); ++i) {
        if (packets[i].size() < 11) continue;
        if (receiver::RecoveryHeader h; receiver::readRecoveryHeader(packets[i], h))
            recovery.push_back({h, i});
        else
            data.push_back({receiver::dataPacketCounter(packets[i]), i});
    }
    if (recovery.empty() || data.empty()) return g;
    g.k = recovery.front().first.k;
    g.m = recovery.front().first.m;
    g.step = recovery.front().first.step;
    if (g.k <= 0 || g.step == 0) return g;
    // Groups counted in whole spans from a group start: from the earliest
    // packet's group to the latest's.
    const int64_t span = static_cast<int64_t>(g.k) * g.step;
    const uint32_t anchor = recovery.front().first.first;
    auto spanOf = [&](uint32_t counter) {
        const int64_t at = static_cast<int32_t>(counter - anchor);
        return at >= 0 ? at / span : -((-at + span - 1) / span);
    };
    int64_t low = spanOf(data.front().first), high = low;
    for (const auto& [counter, at] : data) {
        low = std::min(low, spanOf(counter));
        high = std::max(high, spanOf(counter));
    }
    for (const auto& [h, at] : recovery) {
        low = std::min(low, spanOf(h.first));
        high = std::max(high, spanOf(h.first));
    }
    g.origin = anchor + static_cast<uint32_t>(low * span);
    g.list.resize(static_cast<size_t>(high - low + 1));
    for (size_t n = 0; n < g.list.size(); ++n)
        g.list[n].first = g.origin + static_cast<uint32_t>(static_cast<int64_t>(n) * span);
    for (const auto& [counter, at] : data) {
        GroupView& v = g.list[static_cast<size_t>(g.groupOf(counter))];
        if (v.held++ == 0) v.arrivals = "data @" + std::to_string(at);
    }
    for (const auto& [h, at] : recovery) {
        const int64_t n = g.groupOf(h.first);
        if (n < 0 || h.first != g.list[static_cast<size_t>(n)].first || h.k != g.k || h.m != g.m ||
            h.step != g.step || h.index >= g.m ||
            !g.list[static_cast<size_t>(n)].recovery.insert(h.index).second) {
            ++g.foreign;
            continue;
        }
        g.list[static_cast<size_t>(n)].arrivals += " r" + std::to_string(h.index) + " @" + std::to_string(at);
    }
    size_t lastGroup = 0;
    int lastIndex = -1;
    for (size_t n = 0; n < g.list.size(); ++n)
        if (!g.list[n].recovery.empty()) {
            lastGroup = n;
            lastIndex = *g.list[n].recovery.rbegin();
        }
    for (size_t n = 0; n < g.list.size(); ++n) {
        const GroupView& v = g.list[n];
        for (int r = 0; r < g.m && v.held > 0 && (n < lastGroup || (n == lastGroup && r < lastIndex)); ++r)
            g.missing += v.recovery.count(r) == 0 ? 1 : 0;
        g.table += "group " + std::to_string(n) + " from counter " + std::to_string(v.first) + ": " +
                   std::to_string(v.held) + "/" + std::to_string(g.k) + " data packets, " +
                   std::to_string(v.recovery.size()) + "/" + std::to_string(g.m) + " redundancy packets (" +
                   v.arrivals + ")\n";
    }
    return g;
}

// What the program's log says its sender dropped: redundancy packets the
// rate limiter let go, and packets its full queue refused.
size_t saidDropped(const std::string& log, const char* pattern)
{
    size_t said = 0;
    const std::regex line(pattern);
    for (std::sregex_iterator i(log.begin(), log.end(), line), end; i != end; ++i)
        said += std::stoul((*i)[1].str());
    return said;
}

// The capture holds what the program sent to this destination: no datagram
// lost in the listener's receive buffer, no redundancy packet naming a group
// the stream does not have, and every redundancy packet of the groups it
// holds data of up to the last one that came, but for those the program
// says it dropped.
void expectCaptureComplete(const StreamRun& run, const Groups& g)
{
    EXPECT_EQ(run.captureLost, 0u) << "the capture itself lost " << run.captureLost
                                   << " datagrams to a full receive buffer of " << run.receiveBuffer
                                   << " bytes: the test's fault, not the program's";
    ASSERT_GT(g.k, 0) << "no redundancy packets";
    EXPECT_EQ(g.foreign, 0u) << g.table;
    const size_t limiter = saidDropped(run.log, "rate limiter dropped (\\d+) lower-priority packets");
    const size_t refused = saidDropped(run.log, "Rate limiter buffer was full - (\\d+) packets dropped");
    EXPECT_LE(g.missing, limiter + refused)
        << "redundancy packets missing that the program never said it dropped\n"
        << g.table << run.log;
}

// VELORIN_CODEC_CAPTURE (a folder): the capture of a failed run goes to
// <folder>/<name>.capture (each packet as its length, 4 bytes little-endian,
// then its bytes), and the group table to standard error.
void keepCaptureOfAFailedRun(const StreamRun& run, const std::string& name)
{
    if (!testing::Test::HasFailure() || run.packets.empty()) return;
    std::fprintf(stderr, "%s", captureGroups(run.packets).table.c_str());
    const char* folder = std::getenv("VELORIN_CODEC_CAPTURE");
    if (folder == nullptr) return;
    Bytes bytes;
    for (const std::vector<uint8_t>& p : run.packets) {
        for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<uint8_t>(p.size() >> (8 * k)));
        bytes.insert(bytes.end(), p.begin(), p.end());
    }
    const std::string path = std::string(folder) + "/" + name + ".capture";
    writeFile(path, bytes);
    std::fprintf(stderr, "capture kept in %s\n", path.c_str());
}

// Keeps the capture when the test ends with a failure, however it ends.
struct CaptureKeeper {
    const StreamRun& run;
    std::string name;
    ~CaptureKeeper() { keepCaptureOfAFailedRun(run, name); }
};

struct Decoded {
    receiver::DecodedStream stream;
    receiver::RecoveryStats recovery;
    std::vector<std::vector<uint8_t>> ordered;  // the data packets, restored ones included
    size_t dropped = 0, redundancy = 0;
    size_t whole = 0, spared = 0;  // groups that take losses, and the others
};

// Every `dropEvery`-th data packet lost (0: none), then restored. Losses
// only in the groups whose data and redundancy packets the capture holds
// whole: a destination added after the stream began joins it inside a
// group, the program's exit may cut its last group, and the rate limiter
// may drop redundancy packets (expectCaptureComplete holds those to what
// the program says); the other groups are spared.
Decoded decodeRun(const StreamRun& run, size_t dropEvery, bool decode = true)
{
    Decoded d;
    const Groups groups = captureGroups(run.packets);
    auto whole = [&](const GroupView& v) {
        return v.held == static_cast<size_t>(groups.k) && v.recovery.size() == static_cast<size_t>(groups.m);
    };
    for (const GroupView& v : groups.list) ++(whole(v) ? d.whole : d.spared);
    std::vector<std::vector<uint8_t>> kept;
    size_t data = 0;
    for (const std::vector<uint8_t>& p : run.packets) {
        if (p.size() >= 2 && (p[1] & 0x80)) {
            ++d.redundancy;
        } else if (dropEvery != 0 && ++data % dropEvery == 0 && p.size() >= 11) {
            const int64_t n = groups.groupOf(receiver::dataPacketCounter(p));
            if (n >= 0 && whole(groups.list[static_cast<size_t>(n)])) {
                ++d.dropped;
                continue;
            }
        }
        kept.push_back(p);
    }
    const receiver::CauchyRows rows(std::string(VELORIN_TEST_DATA) + "/redundancy/rows.txt");
    d.ordered = receiver::restorePackets(kept, rows, &d.recovery);
    if (decode) d.stream = receiver::decodeStream(d.ordered);
    return d;
}

void expectWholeStream(const Decoded& d, int version, double seconds)
{
    const receiver::DecodedStream& s = d.stream;
    EXPECT_EQ(s.errors, 0u) << s.firstError;
    EXPECT_EQ(s.gaps, 0u);
    EXPECT_EQ(s.undecoded, 0u);
    // About 94 packets a second (192,000 / 2,040); the program's tail after
    // its input ends may be cut by up to a second or two.
    ASSERT_GT(s.packets.size(), static_cast<size_t>((seconds - 2.0) * 94.1));
    size_t resets = 0;
    for (const receiver::DataPacket& p : s.packets) {
        EXPECT_EQ(p.version, version);
        EXPECT_EQ(p.blockLength, 2040u);
        EXPECT_EQ(p.flags & 0x8C, 0);
        resets += p.reset.present ? 1 : 0;
    }
    // A reset packet every half second.
    EXPECT_GE(resets, static_cast<size_t>(seconds * 2.0 - 5.0));
    EXPECT_LE(resets, static_cast<size_t>(seconds * 2.0 + 3.0));
}

// The groups in the bits of one stream's RDS sections (channel bits,
// differentially decoded).
rdstest::Decoded sectionGroups(const std::vector<uint8_t>& channelBits)
{
    std::vector<uint8_t> bits;
    for (size_t k = 1; k < channelBits.size(); ++k)
        bits.push_back(channelBits[k] != channelBits[k - 1] ? 1 : 0);
    return rdstest::decodeGroups(bits, true);
}

void expectSnr(const Comparison& c, double whole, double second)
{
    testing::Test::RecordProperty("mono_snr_db", std::to_string(c.mono));
    testing::Test::RecordProperty("stereo_snr_db", std::to_string(c.stereo));
    testing::Test::RecordProperty("worst_second_mono_snr_db", std::to_string(c.worstSecondMono));
    testing::Test::RecordProperty("worst_second_stereo_snr_db", std::to_string(c.worstSecondStereo));
    EXPECT_GT(c.mono, whole);
    EXPECT_GT(c.stereo, whole);
    EXPECT_GT(c.worstSecondMono, second);
    EXPECT_GT(c.worstSecondStereo, second);
}

// A file that begins like a PNG image, for the RDS2 logo.
std::string logoFile(const std::string& name)
{
    std::string bytes("\x89PNG\r\n\x1a\n", 8);
    for (int i = 0; bytes.size() < 300; ++i) bytes += static_cast<char>((i * 37 + 11) & 0xFF);
    writeFile(name, Bytes(bytes.begin(), bytes.end()));
    return name;
}

TEST(OutsideReceiver, MusicStreamRebuildsTheProgramsMultiplexAndItsRds)
{
    const double seconds = std::getenv("VELORIN_CODEC_SOAK_SECONDS")
                               ? std::atof(std::getenv("VELORIN_CODEC_SOAK_SECONDS"))
                               : 12.0;
    const std::string logo = logoFile("outside-receiver-logo.png");
    const StreamRun run = streamMusic(
        "outside-receiver",
        "[FM Transmitter]\nRDS2 encoder enabled=1\nRDS2 logo type=0\nRDS2 logo file=" + logo + "\n", seconds);
    const CaptureKeeper keeper{run, "outside-receiver"};
    ASSERT_TRUE(run.error.empty()) << run.error;
    RecordProperty("receive_buffer_bytes", std::to_string(run.receiveBuffer));
    const Groups groups = captureGroups(run.packets);
    expectCaptureComplete(run, groups);
    if (!groups.list.empty()) RecordProperty("first_group_data_packets", std::to_string(groups.list[0].held));
    const Decoded d = decodeRun(run, 0);
    expectWholeStream(d, 3, seconds);
    const std::vector<float> rebuilt = receiver::rebuildMultiplex(d.stream);
    expectSnr(compare(d.stream, rebuilt, run.mpx), 35.0, 30.0);
    const rdstest::Receiver r = readRds(d.stream, rebuilt);
    EXPECT_EQ(r.pis, std::set<int>{0xC0DE});
    EXPECT_EQ(r.psText(), "VELORIN ");
    ASSERT_FALSE(r.rtMessages.empty());
    EXPECT_EQ(r.rtMessages.back().text, "Heard by an outside receiver");

    // The sections themselves: stream 0's bits hold whole groups; once the
    // RDS2 streams are found, reset packets announce them (flag, level
    // bytes), the packets carry the cycle byte and stream 1's bits hold
    // groups too.
    const rdstest::Decoded main = sectionGroups(d.stream.rdsBits[0]);
    EXPECT_GT(main.blocks, static_cast<int64_t>(seconds * 40));
    EXPECT_LT(main.blockErrors, main.blocks / 50 + 2);
    size_t rds2Resets = 0;
    for (const receiver::DataPacket& p : d.stream.packets)
        if (p.reset.present && p.reset.rds2) {
            ++rds2Resets;
            EXPECT_NE(p.reset.rdsLevels[1], 0);
            EXPECT_EQ(p.reset.length, 44u);
        }
    EXPECT_GT(rds2Resets, static_cast<size_t>(seconds));
    const rdstest::Decoded second = sectionGroups(d.stream.rdsBits[1]);
    EXPECT_GT(second.blocks, static_cast<int64_t>(seconds * 20));
    EXPECT_LT(second.blockErrors, second.blocks / 50 + 2);
    // The whole pilot cycles of the cycle byte continue the phase from
    // block to block (2,040 samples are 201.875 pilot cycles).
    size_t withCycles = 0;
    for (size_t i = 1; i < d.stream.packets.size(); ++i) {
        if (d.stream.packets[i].rds.size() < 2 || d.stream.packets[i - 1].rds.size() < 2) continue;
        ++withCycles;
        const double step = std::fmod(d.stream.blockEndPhase[i] - d.stream.blockEndPhase[i - 1] + 8.0, 4.0);
        EXPECT_NEAR(step, 1.875, 0.001) << i;
    }
    EXPECT_GT(withCycles, static_cast<size_t>(seconds * 50));

    // 5 % of the data packets lost (every twentieth): the redundancy
    // packets give each back byte for byte, and the stream is whole again.
    // (Packets of a group the capture joined late that the redundancy
    // packets can give back are restored in both passes alike.)
    const Decoded lossy = decodeRun(run, 20);
    RecordProperty("spared_groups", std::to_string(lossy.spared));
    EXPECT_GT(lossy.whole, static_cast<size_t>(seconds));
    EXPECT_GE(lossy.dropped, 3 * lossy.whole);
    EXPECT_EQ(lossy.recovery.unrecoverable, d.recovery.unrecoverable);
    EXPECT_EQ(lossy.recovery.restored, d.recovery.restored + lossy.dropped);
    expectWholeStream(lossy, 3, seconds);
    ASSERT_EQ(lossy.stream.packets.size(), d.stream.packets.size());
    EXPECT_TRUE(lossy.ordered == d.ordered) << "restored packets differ from the ones sent";
    EXPECT_EQ(lossy.stream.planes[0], d.stream.planes[0]);
    EXPECT_EQ(lossy.stream.planes[1], d.stream.planes[1]);

    // A destination added while the stream runs (on a loaded machine the
    // program's first packets may go out before the listener's destination
    // is in its list) joins inside a group: the packets before it are no
    // losses, and the same losses after it are restored all the same.
    for (const size_t late : {4, 40}) {
        SCOPED_TRACE("joined " + std::to_string(late) + " data packets late");
        StreamRun joined;
        size_t skipped = 0;
        for (const std::vector<uint8_t>& p : run.packets)
            if (p.size() >= 2 && !(p[1] & 0x80) && skipped < late)
                ++skipped;
            else
                joined.packets.push_back(p);
        const Decoded whole = decodeRun(joined, 0), thinned = decodeRun(joined, 20, false);
        EXPECT_EQ(whole.stream.errors + whole.stream.gaps + whole.stream.undecoded, 0u);
        EXPECT_GE(thinned.dropped, 3 * thinned.whole);
        EXPECT_GE(thinned.whole + 1, lossy.whole);  // the first group spared at most
        EXPECT_EQ(thinned.recovery.unrecoverable, whole.recovery.unrecoverable);
        EXPECT_EQ(thinned.recovery.restored, whole.recovery.restored + thinned.dropped);
        EXPECT_TRUE(thinned.ordered == whole.ordered) << "restored packets differ from the ones sent";
    }
    unlink(logo.c_str());
}

// With no margin over the stream's own bit rate the rate limiter drops
// redundancy packets now and then: each one the program says it dropped,
// and every group its drops leave whole still gives back what is lost.
TEST(OutsideReceiver, RateLimitedStreamSaysWhatItDrops)
{
    constexpr double kSeconds = 6.0;
    const StreamRun run = streamMusic("outside-limited", "[Quandor Corvex]\nQuandor Corvex Rate limiter=0\n",
                                      kSeconds);
    const CaptureKeeper keeper{run, "outside-limited"};
    ASSERT_TRUE(run.error.empty()) << run.error;
    const Groups groups = captureGroups(run.packets);
    expectCaptureComplete(run, groups);
    RecordProperty("missing_redundancy_packets", std::to_string(groups.missing));
    const Decoded d = decodeRun(run, 0), lossy = decodeRun(run, 20, false);
    expectWholeStream(d, 3, kSeconds);
    EXPECT_GT(lossy.whole, 0u);
    EXPECT_GE(lossy.dropped, 3 * lossy.whole);
    EXPECT_EQ(lossy.recovery.unrecoverable, d.recovery.unrecoverable);
    EXPECT_EQ(lossy.recovery.restored, d.recovery.restored + lossy.dropped);
    EXPECT_TRUE(lossy.ordered == d.ordered) << "restored packets differ from the ones sent";
}

struct FormCase {
    const char* name;
    const char* settings;
    int version;
    bool compact, vbr;
};

// Every stream version and form, shorter: the multiplex rebuilt from it
// matches the program's, and the reset packets have the form's layout.
TEST(OutsideReceiver, EveryStreamVersionAndFormRebuildsTheMultiplex)
{
    const FormCase cases[] = {
        {"legacy", "Quandor Corvex  version=1\nQuandor Corvex Bitrate=320\n", 0, false, false},
        {"version-2", "Quandor Corvex  version=2\nQuandor Corvex Bitrate V2=384\n", 1, false, false},
        {"version-3", "Quandor Corvex  version=3\nQuandor Corvex Bitrate V2=320\n", 2, false, false},
        {"compact", "Use Quandor Corvex Plus=1\nQuandor Corvex Bitrate Corvex Plus=256\n", 3, true, false},
        {"variable",
         "Use Quandor Corvex Plus=1\nQuandor Corvex Bitrate Corvex Plus=256\n"
         "Use Quandor Corvex Plus variable bitrate=1\n"
         "Use Quandor Corvex Plus variable bitrate - Noise level=-57 dB\n"
         "Use Quandor Corvex Plus variable bitrate - Maximum bitrate=384\n",
         3, true, true},
    };
    constexpr double kSeconds = 4.0;
    for (const FormCase& f : cases) {
        SCOPED_TRACE(f.name);
        const StreamRun run = streamMusic(std::string("outside-form-") + f.name,
                                          std::string("[Quandor Corvex]\n") + f.settings, kSeconds);
        const CaptureKeeper keeper{run, std::string("outside-form-") + f.name};
        ASSERT_TRUE(run.error.empty()) << run.error;
        expectCaptureComplete(run, captureGroups(run.packets));
        const Decoded d = decodeRun(run, 0);
        expectWholeStream(d, f.version, kSeconds);
        for (const receiver::DataPacket& p : d.stream.packets) {
            if (!p.reset.present) continue;
            EXPECT_EQ(p.reset.compact, f.compact);
            EXPECT_EQ(p.reset.vbr, f.vbr);
            EXPECT_EQ(p.reset.length, (f.compact ? 33u : 41u) + (f.vbr ? 3u : 0u));
            if (f.vbr) {
                EXPECT_EQ(p.reset.noiseThreshold, 96);
                EXPECT_EQ(p.reset.vbrMaximum, 384u);
            }
        }
        const std::vector<float> rebuilt = receiver::rebuildMultiplex(d.stream);
        const Comparison c = compare(d.stream, rebuilt, run.mpx);
        RecordProperty(std::string(f.name) + "_snr_db",
                       std::to_string(c.mono) + " " + std::to_string(c.stereo));
        EXPECT_GT(c.mono, 35.0);
        EXPECT_GT(c.stereo, 35.0);
    }
}

}  // namespace
}  // namespace velorin

namespace velorin {
namespace {

// The receiver's sources, followed through every quoted include, reach no
// header of the encoder's library (codec/) and name none of its classes.
TEST(OutsideReceiver, ReceiverSourcesReachNoEncoderCode)
{
    const std::filesystem::path root = std::filesystem::path(VELORIN_TEST_DATA).parent_path().parent_path();
    std::vector<std::string> pending;
    for (const auto& entry : std::filesystem::directory_iterator(root / "tests/codec/receiver"))
        pending.push_back(std::filesystem::relative(entry.path(), root).string());
    pending.push_back("tests/codec/OutsideReceiverProgramTest.cpp");
    ASSERT_GE(pending.size(), 3u);
    std::set<std::string> seen;
    const std::regex include("^\\s*#\\s*include\\s*\"([^\"]+)\"");
    const std::regex encoderNames(
        "\\b(AdaptivePredictor|Quantizer|Encoder|HuffmanCoder|CompactHuffmanCoder|"
        "LegacyEncoder|RedundancyPackets|Gf256|gf256|CorvexContext|AudioSource)\\b");
    while (!pending.empty()) {
        const std::string file = pending.back();
        pending.pop_back();
        if (!seen.insert(file).second) continue;
        std::ifstream in(root / file);
        ASSERT_TRUE(in.good()) << file;
        std::string line;
        while (std::getline(in, line)) {
            // Comments do not count.
            if (const size_t comment = line.find("//"); comment != std::string::npos) line.resize(comment);
            std::smatch m;
            if (std::regex_search(line, m, include)) {
                std::string target = m[1];
                if (target.rfind("tests/", 0) != 0 && target.rfind("support/", 0) == 0)
                    target = "tests/" + target;
                EXPECT_NE(target.rfind("codec/", 0), 0u) << file << " includes " << target;
                EXPECT_EQ(target.find("/codec/") == std::string::npos || target.rfind("tests/codec/", 0) == 0,
                          true)
                    << file << " includes " << target;
                if (std::filesystem::exists(root / target)) pending.push_back(target);
            } else if (file.rfind("tests/codec/receiver/", 0) == 0) {
                EXPECT_FALSE(std::regex_search(line, encoderNames)) << file << ": " << line;
            }
        }
    }
    EXPECT_GE(seen.size(), 5u);  // the receiver, the entropy decoder and the suite's helpers
}

}  // namespace
}  // namespace velorin

namespace velorin {
namespace {

// Bursts of NMEA sentences, one a second on the steady clock, into a FIFO
// that the program reads as its GPS device ("Other input"): the seconds of
// day count up from `first` across midnight.
class NmeaFifo {
public:
    NmeaFifo(const std::string& path, uint32_t first) : path_(path)
    {
        unlink(path.c_str());
        ok_ = mkfifo(path.c_str(), 0600) == 0;
        if (!ok_) return;
        thread_ = std::thread([this, first] {
            const int fd = open(path_.c_str(), O_WRONLY);  // waits for the reader
            if (fd < 0) return;
            auto next = std::chrono::steady_clock::now();
            for (uint32_t second = first; !stop_.load(); second = (second + 1) % 86400) {
                char body[2][160];
                const unsigned h = second / 3600, m = second / 60 % 60, s = second % 60;
                std::snprintf(body[0], sizeof body[0],
                              "GPRMC,%02u%02u%02u.00,A,4807.038,N,01131.000,E,000.0,000.0,010127,,,A", h, m,
                              s);
                std::snprintf(body[1], sizeof body[1],
                              "GPGGA,%02u%02u%02u.00,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,", h, m,
                              s);
                std::string burst;
                for (const char* b : body) {
                    unsigned sum = 0;
                    for (const char* c = b; *c; ++c) sum ^= static_cast<unsigned char>(*c);
                    char tail[8];
                    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
                    burst += std::string("$") + b + tail;
                }
                if (write(fd, burst.data(), burst.size()) < 0) break;
                next += std::chrono::seconds(1);
                std::this_thread::sleep_until(next);
            }
            close(fd);
        });
    }
    ~NmeaFifo()
    {
        stop_ = true;
        if (thread_.joinable()) {
            // A writer still waiting for its reader is let go.
            const int fd = open(path_.c_str(), O_RDONLY | O_NONBLOCK);
            thread_.join();
            if (fd >= 0) close(fd);
        }
        unlink(path_.c_str());
    }
    bool ok() const { return ok_; }

private:
    std::string path_;
    bool ok_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// GPS time stamping from a simulated NMEA source: once the stamper has
// matched enough of its stamps with the NMEA seconds, data packets carry a
// stamp a second (flag 0x01, versions 1 to 3): the second-of-day codes run
// on by one across midnight, and the stamped instants (the frame counter
// plus the stamp offset in 192 kHz periods) lie one second of samples apart.
TEST(OutsideReceiver, GpsStampsAdvanceWithTheSampleClock)
{
    const double kSeconds = std::getenv("VELORIN_GPS_SOAK_SECONDS")
                                ? std::atof(std::getenv("VELORIN_GPS_SOAK_SECONDS"))
                                : 50.0;
    const std::string fifo = "outside-receiver-nmea";
    // Stamps reach the stream some 40 s in (the reader's averages warm up,
    // then more than 32 stamps are matched): the seconds cross midnight soon
    // after.
    NmeaFifo source(fifo, 86400 - 42);
    ASSERT_TRUE(source.ok());
    const StreamRun run = streamMusic("outside-receiver-gps",
                                      "Quandor Corvex GPS time stamping enabled=1\n"
                                      "Quandor Corvex GPS NMEA device=Other input\n"
                                      "Quandor Corvex GPS NMEA device name=" +
                                          std::filesystem::absolute(fifo).string() + "\n",
                                      kSeconds);
    const CaptureKeeper keeper{run, "outside-receiver-gps"};
    ASSERT_TRUE(run.error.empty()) << run.error;
    expectCaptureComplete(run, captureGroups(run.packets));
    const Decoded d = decodeRun(run, 0);
    expectWholeStream(d, 3, kSeconds);
    std::vector<std::pair<double, uint32_t>> stamps;  // (instant in 192 kHz frames, code)
    uint64_t unwrapped = 0;
    uint32_t previousCounter = d.stream.packets.empty() ? 0 : d.stream.packets.front().counter;
    for (const receiver::DataPacket& p : d.stream.packets) {
        unwrapped += p.counter - previousCounter;
        previousCounter = p.counter;
        if (!p.stamped) continue;
        EXPECT_EQ(p.flags & 0x01, 0x01);
        EXPECT_EQ(p.headerLength, 13u);
        EXPECT_LT(p.stampCode, 86400u);
        const double offset = p.stampOffset / 15.999984741210938;
        EXPECT_LT(offset, 2040.0);
        stamps.push_back({static_cast<double>(unwrapped) + offset, p.stampCode});
    }
    RecordProperty("stamps", std::to_string(stamps.size()));
    ASSERT_GE(stamps.size(), 3u);
    bool midnight = false;
    for (size_t i = 1; i < stamps.size(); ++i) {
        EXPECT_EQ(stamps[i].second, (stamps[i - 1].second + 1) % 86400) << i;
        midnight = midnight || stamps[i].second == 0;
        EXPECT_NEAR(stamps[i].first - stamps[i - 1].first, 192000.0, 400.0) << i;
    }
    EXPECT_TRUE(midnight);
    unlink(fifo.c_str());
}

}  // namespace
}  // namespace velorin
