// The program as a codec encoder: build/velorin at 192 kHz with the FM
// output and the codec on (slot 0 at a UDP listener on the loopback), fed
// music through a pipe at the pace of real time. Every data packet is
// decoded by the tests' reference decoder, and the decoded channels are
// measured against the program's own multiplex signal (--mpx): its mono
// sum and its stereo difference, demodulated with the stream's pilot phase.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/DriverTestSupport.h"
#include "tests/codec/CodecTestSupport.h"
#include "tests/codec/ReferencePacketDecoder.h"
#include "tests/codec/ReferencePlanes.h"
#include "tests/support/MusicFiles.h"
#include "tests/support/SincLowPass.h"

namespace velorin {
namespace {

using namespace driver_test;

constexpr double kRate = 192000.0;
constexpr double kSeconds = 4.0;

struct Received {
    std::vector<uint8_t> bytes;
    double seconds;  // of the steady clock
};


// The program, its standard input a pipe that the caller writes.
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

double steadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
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

TEST(CodecProgram, StreamAtALoopbackListenerDecodesToTheProgramsMultiplex)
{
    codec_test::UdpReceiver listener;
    const std::string settings = "codec-program.vnx", out = "codec-program-out.wav",
                      mpx = "codec-program-mpx.wav", err = "codec-program.err";
    const std::string text =
        "[FM Transmitter]\nEnabled=1\nStereo encoder enabled=1\nRDS encoder enabled=1\n"
        "Pre-emphasize=0\n[Quandor Corvex]\nQuandor Corvex Enabled=1\n"
        "Quandor Corvex Rate limiter=512\nQuandor Corvex Enabled 0=1\nQuandor Corvex IP 0=127.0.0.1\n"
        "Quandor Corvex Port 0=" +
        std::to_string(listener.port) + "\n";
    writeFile(settings, Bytes(text.begin(), text.end()));

    // Music at 192 kHz, 16-bit, left and right apart.
    std::vector<float> music = readStereoWave(std::string(VELORIN_TEST_DATA) + "/music-a.wav");
    const size_t wanted = static_cast<size_t>(2.0 * kSeconds * 44100.0);
    while (music.size() < wanted) music.insert(music.end(), music.begin(), music.end());
    music.resize(wanted);
    const std::vector<float> up = resampleStereo(music, 44100, 192000);
    std::vector<double> values(up.size());
    for (size_t i = 0; i < up.size(); ++i) values[i] = std::clamp(0.7 * up[i] / 32768.0, -1.0, 1.0);
    const WaveParts wave = makeWave(encodeSamples(values, 16, false), 16, false, false);
    Bytes whole = wave.whole();
    // Rate 192,000 in the header (bytes 24..27 and the byte rate 28..31).
    ASSERT_EQ(whole[24] | whole[25] << 8 | whole[26] << 16, 44100);
    const uint32_t rate = 192000, byteRate = rate * 4;
    for (int k = 0; k < 4; ++k) {
        whole[24 + k] = static_cast<uint8_t>(rate >> (8 * k));
        whole[28 + k] = static_cast<uint8_t>(byteRate >> (8 * k));
    }

    // A first short run makes the machine's FFT plans, so that the paced
    // run reads its input from the start.
    writeFile(
        "codec-program-warm.wav",
        makeWave(encodeSamples(std::vector<double>(2 * 19200, 0.0), 16, false), 16, false, false).whole());
    ASSERT_EQ(velorin({"codec-program-warm.wav", out, "-q"}).exitCode, 0);
    unlink("codec-program-warm.wav");

    std::vector<Received> packets;
    std::atomic<size_t> count{0};
    std::atomic<bool> stop{false};
    auto start = std::chrono::steady_clock::now();
    std::thread receiver([&] {
        while (!stop.load()) {
            std::vector<uint8_t> p = listener.receive(100);
            if (!p.empty()) {
                packets.push_back({std::move(p), steadySeconds()});
                ++count;
            }
        }
    });
    int input = -1;
    const pid_t pid = spawnWithPipe({VELORIN_BINARY, "-", out, "-s", settings, "--mpx", mpx, "-q"}, &input,
                                    err);
    ASSERT_GT(pid, 0);
    signal(SIGPIPE, SIG_IGN);
    // The header and a tenth of a second; once the stream runs, the rest
    // 10 ms at a time, in real time (as a sound card would deliver it).
    const size_t head = whole.size() - values.size() * 2;
    const size_t tenth = static_cast<size_t>(kRate / 10) * 4, piece = tenth / 10;
    bool writable = write(input, whole.data(), head + tenth) == static_cast<ssize_t>(head + tenth);
    size_t sent = tenth;
    for (int k = 0; k < 3000 && count.load() == 0; ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    start = std::chrono::steady_clock::now();
    for (int k = 1; writable && head + sent < whole.size(); ++k) {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(10 * k));
        const size_t n = std::min(piece, whole.size() - head - sent);
        writable = write(input, whole.data() + head + sent, n) == static_cast<ssize_t>(n);
        sent += n;
    }
    const double finished = steadySeconds();
    close(input);
    int status = 0;
    waitpid(pid, &status, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    stop = true;
    receiver.join();
    ASSERT_TRUE(writable) << readText(err);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readText(err);

    std::vector<Received> data;
    size_t redundancy = 0;
    std::vector<size_t> groupRedundancy(64, 0);  // by the number of data packets before them
    for (Received& r : packets)
        if (r.bytes.size() >= 2 && (r.bytes[1] & 0x80)) {
            ++redundancy;
            EXPECT_EQ(data.size() % 64, 0u) << "a redundancy packet inside a group";
            ++groupRedundancy[std::min<size_t>(data.size() / 64, 63)];
        } else {
            data.push_back(std::move(r));
        }
    // The whole run (with the program's tail) at about 94 data packets a
    // second (192,000 / 2,040) once paced, and 4 redundancy packets after
    // every 64.
    ASSERT_GT(data.size(), static_cast<size_t>((kSeconds - 0.3) * 94.1)) << readText(err);
    EXPECT_LT(data.size(), static_cast<size_t>((kSeconds + 0.5) * 94.1));
    // The stream keeps pace with the input: by the time the last input was
    // written, the packets of all but the last second or less had come,
    // and none ahead of the input (and the program's latency, 0.1 s).
    size_t inTime = 0;
    for (const Received& r : data) inTime += r.seconds <= finished ? 1 : 0;
    EXPECT_LE(inTime, static_cast<size_t>((kSeconds + 0.2) * 94.12));
    EXPECT_GE(inTime, static_cast<size_t>((kSeconds - 1.0) * 94.12));
    // Up to 4 after each group of 64; the rate limiter may drop some of a
    // group whose packets a loaded machine sent late, never all of them.
    for (size_t g = 1; g <= data.size() / 64; ++g) EXPECT_LE(groupRedundancy[g], 4u) << g;
    EXPECT_EQ(groupRedundancy[0], 0u);
    EXPECT_GE(redundancy, 2 * (data.size() / 64));
    ASSERT_EQ(data[0].bytes[1] & 0x40, 0x40);

    // Every packet decodes; the decoded channels at 38.4 kHz, and the pilot
    // phase at every block's last sample.
    reference::ReferenceStream stream;
    stream.rdsSections = true;
    reference::ReferencePlanes<float> planes;
    std::vector<float> channel[2];
    std::vector<double> blockEndPhase;
    uint32_t first = 0;
    reference::RateControlFollower rateControl;
    for (size_t i = 0; i < data.size(); ++i) {
        const std::vector<uint8_t>& p = data[i].bytes;
        ASSERT_TRUE(stream.decode(p.data(), p.size())) << i;
        if (i == 0) first = stream.counter;
        EXPECT_EQ(stream.counter, first + static_cast<uint32_t>(2040 * i)) << i;
        EXPECT_EQ(p[0], 3);
        EXPECT_EQ(p[1] & 0x02, 0x02) << i;  // pilot present
        EXPECT_EQ(stream.blockLength, 2040u);
        if (i == 0) {
            EXPECT_EQ(stream.resetLength, 41u);
            EXPECT_EQ(stream.reset[0], 128);  // pilot 9 % of 18 %
        }
        if (stream.resetHere) planes.restart(stream.reset, stream.rate, false, false, 1);
        ASSERT_EQ(stream.channels.size(), 816u);
        std::vector<float> decoded[2];
        float energy = 0.0f;
        planes.decode(stream.channels.data(), stream.third.empty() ? nullptr : stream.third.data(), 408,
                      decoded, &energy);
        rateControl.afterBlock(planes, p.size(), stream.resetHere, stream.resetLength, stream.rate, energy);
        for (int c = 0; c < 2; ++c) channel[c].insert(channel[c].end(), decoded[c].begin(), decoded[c].end());
        blockEndPhase.push_back(stream.pilotPhase / 65536.0);
    }

    // The program's multiplex: its mono sum and its stereo difference
    // (demodulated with the stream's own pilot phase), low-passed.
    const std::vector<float> composite = readMonoFloatWave(mpx);
    ASSERT_GT(composite.size(), static_cast<size_t>(kSeconds * kRate * 0.9));
    std::vector<double> x(composite.begin(), composite.end());
    // The multiplex file holds the output file's frames, so it starts where
    // the programme starts; the stream starts with the first composite hop.
    // Stream frame t + lead is multiplex sample t: find the lead from the
    // decoded mono sum.
    const size_t probeFrom = static_cast<size_t>(0.5 * 38400.0), probeCount = 6000;
    ASSERT_GT(channel[0].size(), probeFrom + probeCount + 20000);
    size_t lead = 0;
    double best = -1.0;
    for (size_t k = 0; k < 5 * 19200; ++k) {
        double c = 0.0, e = 0.0;
        for (size_t j = probeFrom; j < probeFrom + probeCount; ++j) {
            if (5 * j < k || 5 * j - k >= x.size()) continue;
            const double v = x[5 * j - k];
            c += v * (channel[0][j] + channel[1][j]);
            e += v * v;
        }
        const double score = e > 0.0 ? c / std::sqrt(e) : 0.0;
        if (score > best) {
            best = score;
            lead = k;
        }
    }
    // The mono sum fixes the lead to a few frames; the pilot, whose phase
    // the stream carries, fixes it to the frame.
    auto streamPhase = [&](size_t streamFrame) {
        const size_t block = streamFrame / 2040;
        return blockEndPhase[block] -
               static_cast<double>(block * 2040 + 2039 - streamFrame) * 19000.0 / kRate;
    };
    {
        const size_t coarse = lead;
        double bestPilot = -1e300;
        for (size_t k = coarse > 8 ? coarse - 8 : 0; k <= coarse + 8; ++k) {
            double c = 0.0;
            for (size_t t = 0; t < 96000 && t + k < data.size() * 2040 && t < x.size(); ++t)
                c += x[t] * std::sin(2.0 * M_PI * streamPhase(t + k));
            if (c > bestPilot) {
                bestPilot = c;
                lead = k;
            }
        }
    }
    RecordProperty("stream_lead_frames", std::to_string(lead));
    std::vector<double> product(x.size());
    const size_t frames = std::min(x.size(), data.size() * 2040 - lead);
    for (size_t t = 0; t < frames; ++t) {
        product[t] = 2.0 * x[t] * std::sin(4.0 * M_PI * streamPhase(t + lead));
    }
    const std::vector<double> h = sincLowPass(15500.0, 511, kRate);
    // Codec sample j is stream frame 5 j, multiplex sample 5 j - lead.
    double signal[2] = {0, 0}, noise[2] = {0, 0};
    const size_t from = static_cast<size_t>(0.3 * 38400.0) + lead / 5 + 1;
    const size_t to = std::min(channel[0].size(), (frames + lead) / 5) - 200;
    for (size_t j = from; j < to; ++j) {
        const int64_t t = static_cast<int64_t>(5 * j) - static_cast<int64_t>(lead);
        const double sum = 0.5 * (channel[0][j] + channel[1][j]);
        const double difference = 0.5 * (channel[0][j] - channel[1][j]);
        const double m = filteredAt(x, h, t), s = filteredAt(product, h, t);
        signal[0] += m * m;
        noise[0] += (sum - m) * (sum - m);
        signal[1] += s * s;
        noise[1] += (difference - s) * (difference - s);
    }
    const double monoSnr = 10.0 * std::log10(signal[0] / noise[0]);
    const double stereoSnr = 10.0 * std::log10(signal[1] / noise[1]);
    RecordProperty("mono_snr_db", std::to_string(monoSnr));
    RecordProperty("stereo_snr_db", std::to_string(stereoSnr));
    EXPECT_GT(monoSnr, 20.0);
    EXPECT_GT(stereoSnr, 20.0);
    for (const std::string& f : {settings, out, mpx, err}) unlink(f.c_str());
}

}  // namespace
}  // namespace velorin
