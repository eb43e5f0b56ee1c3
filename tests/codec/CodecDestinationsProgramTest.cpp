// The program's codec output as a user configures it in a settings file,
// through build/velorin on the loopback: stream protection (decrypted here
// with AES-128 as the stream format gives it, the check value computed bit
// by bit), protection without a key, many destinations at once, a RIST
// destination through Debian's receiver, a file run faster than real time,
// and ports the settings loader refuses.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cryptopp/aes.h>
#include <cryptopp/modes.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/DriverTestSupport.h"
#include "tests/codec/CodecTestSupport.h"

namespace velorin {
namespace {

using namespace driver_test;
using Clock = std::chrono::steady_clock;

constexpr int kRate = 192000;
const char* const kKey = "00112233445566778899aabbccddeeff";

// Stereo 16-bit WAV at 192 kHz: two tones, the given length.
Bytes toneWave(double seconds)
{
    const size_t frames = static_cast<size_t>(seconds * kRate);
    std::vector<double> values(2 * frames);
    for (size_t i = 0; i < frames; ++i) {
        values[2 * i] = 0.3 * std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(i) / kRate);
        values[2 * i + 1] = 0.3 * std::sin(2.0 * M_PI * 1500.0 * static_cast<double>(i) / kRate);
    }
    Bytes whole = makeWave(encodeSamples(values, 16, false), 16, false, false).whole();
    const uint32_t byteRate = kRate * 4;
    for (int k = 0; k < 4; ++k) {
        whole[24 + k] = static_cast<uint8_t>(kRate >> (8 * k));
        whole[28 + k] = static_cast<uint8_t>(byteRate >> (8 * k));
    }
    return whole;
}

std::string codecSettings(const std::string& extra)
{
    return "[FM Transmitter]\nEnabled=1\nStereo encoder enabled=1\n[Quandor Corvex]\n"
           "Quandor Corvex Enabled=1\n" +
           extra;
}

std::string destination(int slot, int port)
{
    const std::string n = std::to_string(slot);
    return "Quandor Corvex Enabled " + n + "=1\nQuandor Corvex IP " + n + "=127.0.0.1\nQuandor Corvex Port " +
           n + "=" + std::to_string(port) + "\n";
}

// The program with its input a pipe that a thread fills at the pace of real
// time (after a first tenth of a second), as a sound card would; standard
// error goes to a file.
struct PacedRun {
    PacedRun(const std::vector<std::string>& args, const Bytes& wave, const std::string& errPath)
    {
        int fds[2];
        if (pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
        posix_spawn_file_actions_addclose(&actions, fds[1]);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<std::string> all{VELORIN_BINARY};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (const std::string& a : all) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[0]);
        signal(SIGPIPE, SIG_IGN);
        feeder = std::thread([this, wave, input = fds[1]] {
            const size_t head = 44, tenth = kRate / 10 * 4, piece = tenth / 10;
            size_t sent = std::min(wave.size(), head + tenth);
            bool ok = write(input, wave.data(), sent) == static_cast<ssize_t>(sent);
            const auto start = Clock::now();
            for (int k = 1; ok && sent < wave.size(); ++k) {
                std::this_thread::sleep_until(start + std::chrono::milliseconds(10 * k));
                const size_t n = std::min(piece, wave.size() - sent);
                ok = write(input, wave.data() + sent, n) == static_cast<ssize_t>(n);
                sent += n;
            }
            close(input);
        });
    }
    // The exit code.
    int wait()
    {
        feeder.join();
        int status = 0;
        if (pid <= 0 || waitpid(pid, &status, 0) != pid) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    pid_t pid = -1;
    std::thread feeder;
};

// Everything a receiver gets until told to stop.
struct Collector {
    explicit Collector(codec_test::UdpReceiver& receiver)
        : thread([this, &receiver] {
            while (!stop.load()) {
                std::vector<uint8_t> p = receiver.receive(50);
                if (p.empty()) continue;
                if (packets.empty()) first = Clock::now();
                packets.push_back(std::move(p));
                count.fetch_add(1);
            }
        })
    {}
    ~Collector() { finish(); }
    void finish()
    {
        stop = true;
        if (thread.joinable()) thread.join();
    }
    std::atomic<bool> stop{false};
    std::atomic<size_t> count{0};
    Clock::time_point first;
    std::vector<std::vector<uint8_t>> packets;
    std::thread thread;
};

// CRC-8, polynomial x^8 + x^2 + x + 1, initial value 0, bit by bit.
uint8_t crc8(const uint8_t* p, size_t n)
{
    unsigned crc = 0;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80) ? ((crc << 1) ^ 0x07) & 0xFF : (crc << 1) & 0xFF;
    }
    return static_cast<uint8_t>(crc);
}

// A received packet decrypted: AES-128 in ECB mode over the largest multiple
// of 16 bytes that fits behind the first byte of the unprotected length.
std::vector<uint8_t> decrypt(const std::vector<uint8_t>& p, const uint8_t* key)
{
    std::vector<uint8_t> d = p;
    const size_t n = p.size() - 1;  // the unprotected length
    const size_t blocks = n / 16 * 16;
    if (blocks > 0) {
        CryptoPP::ECB_Mode<CryptoPP::AES>::Decryption aes;
        aes.SetKey(key, 16);
        aes.ProcessData(d.data() + 1, d.data() + 1, blocks);
    }
    return d;
}

bool checkValueHolds(const std::vector<uint8_t>& d)
{
    return d.size() >= 2 && d[1] == crc8(d.data() + 2, d.size() - 2);
}

size_t occurrences(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

}  // namespace

// Protection on with the key in a full settings file: every packet that
// arrives is encrypted under that key (its check value holds only once it
// is decrypted with it), the run's full export keeps the key as its row
// stores it, readable by its owner only, and neither the verbose listing
// nor the log show it.
TEST(CodecDestinationsProgram, ProtectedStreamIsEncryptedUnderTheFilesKey)
{
    codec_test::UdpReceiver receiver;
    ASSERT_NE(receiver.port, 0);
    const std::string settings = "codec-protected.vnx", err = "codec-protected.err";
    const std::string text = codecSettings(std::string("Password protect stream=1\nStream hash key=") + kKey +
                                           "\n" + destination(0, receiver.port));
    writeFile(settings, Bytes(text.begin(), text.end()));
    Collector collector(receiver);
    PacedRun run({"-", "codec-protected-out.wav", "-s", settings, "-V", "-X", "codec-protected-full.vnx"},
                 toneWave(1.5), err);
    ASSERT_EQ(run.wait(), 0) << readText(err);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    collector.finish();

    uint8_t key[16], wrong[16];
    for (int i = 0; i < 16; ++i) {
        key[i] = static_cast<uint8_t>(std::stoi(std::string(kKey + 2 * i, 2), nullptr, 16));
        wrong[i] = static_cast<uint8_t>(key[i] ^ 0x5A);
    }
    ASSERT_GT(collector.packets.size(), 50u) << readText(err);
    size_t wrongHolds = 0;
    for (const std::vector<uint8_t>& p : collector.packets) {
        ASSERT_GE(p.size(), 17u);
        EXPECT_EQ(p[0], 3);  // the first byte stays in the clear
        const std::vector<uint8_t> d = decrypt(p, key);
        EXPECT_TRUE(checkValueHolds(d));
        EXPECT_NE(d, p);
        wrongHolds += checkValueHolds(decrypt(p, wrong)) ? 1 : 0;
    }
    EXPECT_LT(wrongHolds, collector.packets.size() / 20);

    const std::string full = readText("codec-protected-full.vnx");
    EXPECT_TRUE(contains(full, std::string("Stream hash key=") + kKey)) << full.size();
    // A file that holds the key is its owner's only, whatever the umask.
    struct stat fullStat {};
    ASSERT_EQ(stat("codec-protected-full.vnx", &fullStat), 0);
    EXPECT_EQ(fullStat.st_mode & 0777, 0600u);
    const std::string said = readText(err);
    EXPECT_FALSE(contains(said, kKey));
    for (const std::string& f :
         {settings, err, std::string("codec-protected-out.wav"), std::string("codec-protected-full.vnx")})
        unlink(f.c_str());
}

// Protection on and no key: nothing goes out, and the run says why once.
TEST(CodecDestinationsProgram, ProtectionWithoutAKeySendsNothingAndSaysSo)
{
    for (const char* keyLine : {"", "Stream hash key=00112233\n"}) {
        codec_test::UdpReceiver receiver;
        const std::string settings = "codec-nokey.vnx", err = "codec-nokey.err";
        const std::string text = codecSettings(std::string("Password protect stream=1\n") + keyLine +
                                               destination(0, receiver.port));
        writeFile(settings, Bytes(text.begin(), text.end()));
        Collector collector(receiver);
        PacedRun run({"-", "codec-nokey-out.wav", "-s", settings}, toneWave(1.0), err);
        ASSERT_EQ(run.wait(), 0) << readText(err);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        collector.finish();
        const std::string said = readText(err);
        EXPECT_EQ(collector.packets.size(), 0u) << keyLine;
        EXPECT_EQ(occurrences(said,
                              "Password protection requires a hash code: no stream key is set, nothing is "
                              "sent to the destinations"),
                  1u)
            << said;
        for (const std::string& f : {settings, err, std::string("codec-nokey-out.wav")}) unlink(f.c_str());
    }
}

// More destinations than the sender's command ring holds at once: every
// one of them has packets within two seconds of the first.
TEST(CodecDestinationsProgram, SeventyDestinationsAllReceiveWithinTwoSeconds)
{
    constexpr int kCount = 70;
    std::vector<std::unique_ptr<codec_test::UdpReceiver>> receivers;
    std::string slots;
    for (int n = 0; n < kCount; ++n) {
        receivers.push_back(std::make_unique<codec_test::UdpReceiver>());
        ASSERT_NE(receivers.back()->port, 0);
        slots += destination(n, receivers.back()->port);
    }
    std::vector<std::unique_ptr<Collector>> collectors;
    for (auto& r : receivers) collectors.push_back(std::make_unique<Collector>(*r));
    const std::string settings = "codec-seventy.vnx", err = "codec-seventy.err";
    const std::string text = codecSettings("Number of active outputs=70\n" + slots);
    writeFile(settings, Bytes(text.begin(), text.end()));
    PacedRun run({"-", "codec-seventy-out.wav", "-s", settings}, toneWave(3.5), err);
    ASSERT_EQ(run.wait(), 0) << readText(err);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Clock::time_point earliest = Clock::time_point::max(), latest = Clock::time_point::min();
    int reached = 0;
    for (auto& c : collectors) {
        c->finish();
        if (c->packets.empty()) continue;
        ++reached;
        earliest = std::min(earliest, c->first);
        latest = std::max(latest, c->first);
    }
    EXPECT_EQ(reached, kCount) << readText(err);
    if (reached > 0) {
        EXPECT_LT(latest - earliest, std::chrono::seconds(2));
        RecordProperty(
            "first_packet_spread_ms",
            std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(latest - earliest).count()));
    }
    EXPECT_FALSE(contains(readText(err), "Destination buffer full"));
    // Input at the pace of real time is not taken for a file.
    EXPECT_FALSE(contains(readText(err), "paced for live input"));
    for (const std::string& f : {settings, err, std::string("codec-seventy-out.wav")}) unlink(f.c_str());
}

namespace {

// Debian's RIST receiver on a loopback port, forwarding to a UDP port.
struct RistReceiverProcess {
    RistReceiverProcess(int ristPort, int outputPort)
    {
        const std::string input = "rist://@127.0.0.1:" + std::to_string(ristPort);
        const std::string output = "udp://127.0.0.1:" + std::to_string(outputPort);
        pid = fork();
        if (pid == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execl("/usr/bin/ristreceiver", "ristreceiver", "-i", input.c_str(), "-o", output.c_str(), "-p",
                  "1", "-S", "0", "-v", "3", static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~RistReceiverProcess()
    {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        int status;
        waitpid(pid, &status, 0);
    }
    pid_t pid = -1;
};

// An even port whose pair is free on the loopback (RIST takes two).
int freeRistPort()
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        const int port = 30000 + 2 * ((getpid() * 11 + attempt * 137) % 10000);
        bool free = true;
        for (int p : {port, port + 1}) {
            const int fd = socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<uint16_t>(p));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            free = free && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            close(fd);
        }
        if (free) return port;
    }
    return 0;
}

}  // namespace

// A RIST destination: the stream reaches the receiver, and librist reports
// the 15-second buffer of the URL the program builds (its default is 1 s,
// which it reports as 2,000 ms with the round trips).
TEST(CodecDestinationsProgram, RistDestinationReachesTheReceiverWithItsBuffer)
{
    ASSERT_EQ(access("/usr/bin/ristreceiver", X_OK), 0) << "rist-tools is one of the project's packages";
    const int port = freeRistPort();
    ASSERT_NE(port, 0);
    codec_test::UdpReceiver forwarded;
    RistReceiverProcess ristReceiver(port, forwarded.port);
    Collector collector(forwarded);
    const std::string settings = "codec-rist.vnx", err = "codec-rist.err";
    const std::string text = codecSettings(destination(0, port) + "Quandor Corvex use RIST 0=1\n");
    writeFile(settings, Bytes(text.begin(), text.end()));
    PacedRun run({"-", "codec-rist-out.wav", "-s", settings}, toneWave(2.5), err);
    ASSERT_EQ(run.wait(), 0) << readText(err);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    collector.finish();
    const std::string said = readText(err);
    EXPECT_TRUE(contains(said, "RIST: Setting buffer size to 16000ms")) << said;
    EXPECT_GT(collector.packets.size(), 20u) << said;
    for (const std::string& f : {settings, err, std::string("codec-rist-out.wav")}) unlink(f.c_str());
}

// A file read at full speed: the stream's pace is said once, with what the
// receiver gets.
TEST(CodecDestinationsProgram, AFileRunFasterThanRealTimeSaysTheStreamIsPaced)
{
    codec_test::UdpReceiver receiver;
    const std::string settings = "codec-fast.vnx", in = "codec-fast-in.wav";
    const std::string text = codecSettings(destination(0, receiver.port));
    writeFile(settings, Bytes(text.begin(), text.end()));
    writeFile(in, toneWave(8.0));
    const RunResult r = velorin({in, "codec-fast-out.wav", "-s", settings});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(occurrences(r.err, "The codec stream is paced for live input"), 1u) << r.err;
    EXPECT_TRUE(contains(r.err, "the rate limiter lets 55000 bytes per second through")) << r.err;
    for (const std::string& f : {settings, in, std::string("codec-fast-out.wav")}) unlink(f.c_str());
}

// Ports the settings loader cannot take are said as any other key's value.
TEST(CodecDestinationsProgram, PortsOutOfRangeOrNotNumbersGetTheLoadersMessage)
{
    struct Case {
        const char* value;
        const char* message;
    };
    const Case cases[] = {
        {"0", "Quandor Corvex Port 0=0 out of range, stored 1"},
        {"-1", "Quandor Corvex Port 1=-1 out of range, stored 1"},
        {"65536", "Quandor Corvex Port 2=65536 out of range, stored 65535"},
        {"abc", "Quandor Corvex Port 3=abc is not a number, value kept"},
    };
    std::string text = "[Quandor Corvex]\n";
    for (size_t n = 0; n < std::size(cases); ++n)
        text += "Quandor Corvex Port " + std::to_string(n) + "=" + cases[n].value + "\n";
    writeFile("codec-ports.vnx", Bytes(text.begin(), text.end()));
    const RunResult r = velorin({"-q", "-s", "codec-ports.vnx", "-X", "codec-ports-full.vnx"});
    for (const Case& c : cases) EXPECT_TRUE(contains(r.err, c.message)) << c.value << "\n" << r.err;
    EXPECT_TRUE(contains(readText("codec-ports-full.vnx"), "Quandor Corvex Port 3=8854"));
    unlink("codec-ports.vnx");
    unlink("codec-ports-full.vnx");
}

}  // namespace velorin
