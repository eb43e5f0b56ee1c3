// The packet sender on loopback: a plain UDP receiver gets every packet in
// order with the QoS marks, the rate limiter paces and drops only
// redundancy packets, a full queue refuses the next packet, destination
// commands (a cancelled add, an unknown id), and the semaphore the codec
// threads hand over with.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <librist/librist.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "codec/CodecSemaphore.h"
#include "codec/CorvexContext.h"
#include "codec/PacketSender.h"
#include "tests/codec/CodecTestSupport.h"

namespace velorin {

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;
using codec_test::RecordingSink;
using Receiver = codec_test::UdpReceiver;

struct Rig {
    Rig()
    {
        sink = std::make_shared<RecordingSink>();
        context->logger.addSink(sink);
        context->logger.running = true;
    }
    ~Rig()
    {
        sender.reset();
        context->logger.stop();
    }
    std::unique_ptr<CorvexContext> context = std::make_unique<CorvexContext>();
    std::shared_ptr<RecordingSink> sink;
    std::unique_ptr<Networking::Sender> sender;
};

bool waitForDestinations(Networking::Sender& sender, size_t count)
{
    const auto until = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < until) {
        size_t seen = 0;
        sender.forEachDestination([&](int32_t, Networking::UdpDestination&) { ++seen; });
        if (seen == count) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

Bytes packet(size_t size, uint32_t number, int priority)
{
    Bytes p(size);
    for (size_t i = 0; i < size; ++i) p[i] = static_cast<uint8_t>(i * 31 + number);
    p[0] = static_cast<uint8_t>(priority);
    p[1] = static_cast<uint8_t>(number >> 8);
    p[2] = static_cast<uint8_t>(number);
    return p;
}

}  // namespace

TEST(CodecSemaphore, PostsWaitsAndAbort)
{
    CodecSemaphore s;
    s.post();
    s.post();
    s.wait();
    s.wait();
    EXPECT_EQ(s.pending(), 0);
    bool returned = false;
    std::thread waiter([&] {
        s.wait();
        returned = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(returned);
    s.abort();
    waiter.join();
    EXPECT_TRUE(returned);
    EXPECT_EQ(s.pending(), 0);
    s.post();
    s.wait();  // returns at once without taking the post
    EXPECT_EQ(s.pending(), 1);
}

// A starter's signal on its stack goes as soon as the wait has returned,
// while the thread it started runs on (under ThreadSanitizer, a signal the
// thread still touched then is reported).
TEST(CodecSemaphore, RegistrationSignalMayGoOnceTheWaitHasReturned)
{
    for (int round = 0; round < 200; ++round) {
        std::thread thread;
        {
            RegistrationSignal signal;
            thread = std::thread([&signal] { signal.registered(); });
            ASSERT_TRUE(signal.waitRegistered());
        }
        thread.join();
    }
}

TEST(PacketSender, UdpReceiverGetsEveryPacketInOrderWithTheQosMarks)
{
    Rig rig;
    rig.sender = std::make_unique<Networking::Sender>(*rig.context);
    Receiver receiver;
    const int32_t id = rig.sender->addDestination("127.0.0.1", std::to_string(receiver.port), 1, 0, "", true,
                                                  "");
    EXPECT_EQ(id, 0);
    ASSERT_TRUE(waitForDestinations(*rig.sender, 1));
    rig.sender->forEachDestination([](int32_t, Networking::UdpDestination& d) {
        int priority = -1;
        socklen_t length = sizeof priority;
        getsockopt(d.socket(), SOL_SOCKET, SO_PRIORITY, &priority, &length);
        EXPECT_EQ(priority, 5);
    });
    for (uint32_t n = 0; n < 100; ++n) {
        const Bytes p = packet(200 + n, n, 1);
        rig.sender->enqueue(p.data(), p.size(), 1);
    }
    for (uint32_t n = 0; n < 100; ++n) {
        int tos = -1;
        const Bytes got = receiver.receive(2000, &tos);
        ASSERT_EQ(got, packet(200 + n, n, 1)) << n;
        EXPECT_EQ(tos, 0xB8);
    }
}

TEST(PacketSender, RateLimiterPacesAndDropsOnlyRedundancyPackets)
{
    {
        // 200 packets of 1,100 bytes at 55,000 bytes a second: 4 s.
        Rig rig;
        rig.context->config.rateLimit = 55000;
        rig.sender = std::make_unique<Networking::Sender>(*rig.context);
        Receiver receiver;
        rig.sender->addDestination("127.0.0.1", std::to_string(receiver.port), 1, 0, "", false, "");
        ASSERT_TRUE(waitForDestinations(*rig.sender, 1));
        const auto start = Clock::now();
        for (uint32_t n = 0; n < 200; ++n) {
            const Bytes p = packet(1100, n, 1);
            rig.sender->enqueue(p.data(), p.size(), 1);
        }
        for (uint32_t n = 0; n < 200; ++n) ASSERT_EQ(receiver.receive(3000), packet(1100, n, 1)) << n;
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        EXPECT_NEAR(seconds, 4.0, 0.08);
        EXPECT_TRUE(rig.sink->said("Enabling rate limiter: max 55000 bytes per second"));
    }
    {
        // Overload: a stream of 220,000 bytes a second, half of it
        // redundancy, through a limit of 150,000.
        Rig rig;
        rig.context->config.rateLimit = 150000;
        rig.sender = std::make_unique<Networking::Sender>(*rig.context);
        Receiver receiver;
        rig.sender->addDestination("127.0.0.1", std::to_string(receiver.port), 1, 0, "", false, "");
        ASSERT_TRUE(waitForDestinations(*rig.sender, 1));
        std::thread feeder([&] {
            for (uint32_t n = 0; n < 300; ++n) {
                const int priority = n % 2 == 0 ? 1 : 0;
                const Bytes p = packet(1100, n, priority);
                rig.sender->enqueue(p.data(), p.size(), priority);
                std::this_thread::sleep_for(std::chrono::microseconds(5000));
            }
        });
        int data = 0, redundancy = 0;
        int32_t last = -1;
        for (;;) {
            const Bytes got = receiver.receive(1500);
            if (got.empty()) break;
            const int32_t number = (got[1] << 8) | got[2];
            EXPECT_GT(number, last);
            last = number;
            (got[0] == 1 ? data : redundancy) += 1;
        }
        feeder.join();
        EXPECT_EQ(data, 150);
        EXPECT_GT(redundancy, 0);
        EXPECT_LT(redundancy, 150);
        rig.context->logger.stop();
        EXPECT_TRUE(rig.sink->said("Bit rate exceeded - rate limiter dropped"));
    }
}

TEST(PacketSender, FullQueueRefusesThePacketAfter256)
{
    Rig rig;
    rig.sender = std::make_unique<Networking::Sender>(*rig.context);
    {
        // The send thread takes one packet and waits for the list.
        std::lock_guard<std::mutex> hold(rig.sender->destinationListLock());
        const Bytes p = packet(1000, 0, 1);
        rig.sender->enqueue(p.data(), p.size(), 1);
        const auto until = Clock::now() + std::chrono::seconds(2);
        while (rig.sender->queued() != 0 && Clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        for (int n = 0; n < 256; ++n) rig.sender->enqueue(p.data(), p.size(), 1);
        EXPECT_EQ(rig.sender->queued(), 256u);
        rig.sender->enqueue(p.data(), p.size(), 1);
        EXPECT_EQ(rig.sender->queued(), 256u);
    }
    rig.context->logger.stop();
    EXPECT_TRUE(rig.sink->said("Could not put packet of 1000 bytes in buffer - rate limiter buffer full!"));
}

TEST(PacketSender, DestinationCommands)
{
    Rig rig;
    rig.sender = std::make_unique<Networking::Sender>(*rig.context);
    Receiver receiver;
    const int32_t first = rig.sender->addDestination("127.0.0.1", std::to_string(receiver.port), 1, 0, "",
                                                     false, "");
    // Queued behind the first while the thread waits its second out: an
    // add and its remove cancel each other, silently.
    const int32_t cancelled = rig.sender->addDestination("127.0.0.1", "9", 1, 0, "", false, "");
    rig.sender->removeDestination(cancelled);
    // An address that cannot be resolved: no destination, the id is used.
    const int32_t unresolved = rig.sender->addDestination("127.0.0.1", "no-such-service", 1, 0, "", false,
                                                          "");
    EXPECT_EQ(first, 0);
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(unresolved, 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(1300));
    rig.sender->removeDestination(unresolved);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::vector<int32_t> ids;
    rig.sender->forEachDestination([&](int32_t id, Networking::UdpDestination&) { ids.push_back(id); });
    EXPECT_EQ(ids, std::vector<int32_t>({0}));
    rig.context->logger.stop();
    EXPECT_TRUE(rig.sink->said("Failed getting address info: "));
    EXPECT_TRUE(rig.sink->said("Attempted to erase non-existent destination 2"));
    EXPECT_FALSE(rig.sink->said("Attempted to erase non-existent destination 1"));
}

namespace {

// A host name lookup that hangs until the test lets it go, then fails.
struct HangingLookup {
    static int lookup(const char*, const char*, const addrinfo*, addrinfo**)
    {
        std::unique_lock<std::mutex> hold(lock);
        ++calls;
        changed.notify_all();
        changed.wait(hold, [] { return released; });
        return EAI_AGAIN;
    }
    static bool waitForCall()
    {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, std::chrono::seconds(5), [] { return calls > 0; });
    }
    static void release()
    {
        {
            std::lock_guard<std::mutex> hold(lock);
            released = true;
        }
        changed.notify_all();
    }
    static inline std::mutex lock;
    static inline std::condition_variable changed;
    static inline int calls = 0;
    static inline bool released = false;
};

}  // namespace

// stopThreads waits for the threads up to its deadline and no longer: an
// idle sender stops at once; one whose destination thread hangs in a lookup
// is given up on at the deadline, and stops once the lookup returns.
TEST(PacketSender, StopThreadsWaitsUntilTheDeadlineAndNoLonger)
{
    {
        Rig rig;
        rig.sender = std::make_unique<Networking::Sender>(*rig.context);
        const auto start = Clock::now();
        EXPECT_TRUE(rig.sender->stopThreads(start + std::chrono::seconds(10)));
        EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
        EXPECT_TRUE(rig.sender->stopThreads(Clock::now()));  // already stopped
    }
    Rig rig;
    rig.sender = std::make_unique<Networking::Sender>(*rig.context, nullptr, HangingLookup::lookup);
    rig.sender->addDestination("lookup.hangs.invalid", "9", 1, 0, "", false, "");
    ASSERT_TRUE(HangingLookup::waitForCall());
    const auto start = Clock::now();
    EXPECT_FALSE(rig.sender->stopThreads(start + std::chrono::milliseconds(300)));
    const auto waited = Clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(300));
    EXPECT_LT(waited, std::chrono::milliseconds(1500));
    // Still in the lookup: a second bounded stop gives up as well.
    EXPECT_FALSE(rig.sender->stopThreads(Clock::now() + std::chrono::milliseconds(50)));
    HangingLookup::release();
    EXPECT_TRUE(rig.sender->stopThreads(Clock::now() + std::chrono::seconds(10)));
    rig.sender.reset();
    rig.context->logger.stop();
    EXPECT_TRUE(rig.sink->said("Adding lookup.hangs.invalid:9 to destinations list"));
    EXPECT_TRUE(rig.sink->said("Failed getting address info: "));
}

TEST(PacketSender, RistUrlsAndSecretsInLogTexts)
{
    EXPECT_EQ(Networking::ristUrl(21, "10.1.2.3", "5000", ""), "rist://10.1.2.3:5000?buffer=15000");
    EXPECT_EQ(Networking::ristUrl(22, "10.1.2.3", "5000", ""), "rist://@0.0.0.0:5000?buffer=15000");
    EXPECT_EQ(Networking::ristUrl(23, "", "", "rist://h:1?cname=x"), "rist://h:1?cname=x");
    EXPECT_EQ(Networking::ristUrl(11, "h", "7", ""), "udp://h:7?buffer=15000");
    EXPECT_EQ(Networking::ristUrl(21, "::1", "7", ""), "rist://[::1]:7?buffer=15000");
    EXPECT_EQ(Networking::ristUrl(5, "h", "7", ""), "");
    // librist reads the buffer of every built form (its default is 1,000 ms).
    for (const int mode : {11, 21, 22}) {
        const std::string url = Networking::ristUrl(mode, "127.0.0.1", "5000", "");
        rist_peer_config* config = nullptr;
        ASSERT_EQ(rist_parse_address2(url.c_str(), &config), 0) << url;
        EXPECT_EQ(config->recovery_length_min, 15000u) << url;
        EXPECT_EQ(config->recovery_length_max, 15000u) << url;
        rist_peer_config_free2(&config);
    }
    EXPECT_EQ(Networking::maskSecrets("peer rist://h:1?secret=topsecret&aes-type=128 up"),
              "peer rist://h:1?secret=***&aes-type=128 up");
}

}  // namespace velorin

namespace velorin {

namespace {

// Debian's RIST receiver, forwarding what it receives to a local UDP port.
struct RistReceiver {
    RistReceiver(const std::string& input, int outputPort)
    {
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
    ~RistReceiver()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            int status;
            waitpid(pid, &status, 0);
        }
    }
    pid_t pid;
};

int freeEvenPort()
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        const int port = 20000 + 2 * ((getpid() * 7 + attempt * 131) % 10000);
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

// Every data packet reaches a RIST receiver byte for byte and in order in
// the three main-profile modes; redundancy packets never do.
TEST(PacketSender, RistReceiverGetsTheDataPacketsInEveryMode)
{
    ASSERT_EQ(access("/usr/bin/ristreceiver", X_OK), 0) << "rist-tools is one of the project's packages";
    for (const int mode : {21, 22, 23}) {
        const int port = freeEvenPort();
        ASSERT_NE(port, 0);
        Receiver forwarded;
        const std::string input = mode == 22 ? "rist://127.0.0.1:" + std::to_string(port)
                                             : "rist://@127.0.0.1:" + std::to_string(port);
        RistReceiver receiver(input, forwarded.port);
        Rig rig;
        rig.sender = std::make_unique<Networking::Sender>(*rig.context);
        const std::string advanced = "rist://127.0.0.1:" + std::to_string(port) + "?buffer=15000";
        rig.sender->addDestination("127.0.0.1", std::to_string(port), 1, mode, "", false, advanced);
        ASSERT_TRUE(waitForDestinations(*rig.sender, 1));
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        for (uint32_t n = 0; n < 60; ++n) {
            const int priority = n % 3 == 2 ? 0 : 1;
            const Bytes p = packet(500 + n, n, priority);
            rig.sender->enqueue(p.data(), p.size(), priority);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        for (uint32_t n = 0; n < 60; ++n) {
            if (n % 3 == 2) continue;
            ASSERT_EQ(forwarded.receive(3000), packet(500 + n, n, 1)) << "mode " << mode << " packet " << n;
        }
        EXPECT_TRUE(forwarded.receive(300).empty()) << "mode " << mode;
    }
}

}  // namespace velorin

namespace velorin {

// A destination whose every send fails (port 0 is refused by the system,
// nothing leaves the machine): the failure is said once, then once a second
// with its count, never once per packet.
TEST(PacketSender, AFailingDestinationWarnsOnceThenOnceASecond)
{
    Rig rig;
    rig.sender = std::make_unique<Networking::Sender>(*rig.context);
    rig.sender->addDestination("127.0.0.1", "0", 1, 0, "", false, "");
    ASSERT_TRUE(waitForDestinations(*rig.sender, 1));
    const auto start = Clock::now();
    uint32_t sent = 0;
    while (Clock::now() - start < std::chrono::milliseconds(2500)) {
        const Bytes p = packet(300, sent++, 1);
        rig.sender->enqueue(p.data(), p.size(), 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the queue drains
    rig.sender.reset();
    rig.context->logger.stop();
    ASSERT_GT(sent, 150u);
    int first = 0, summaries = 0;
    uint64_t counted = 0;
    for (const std::string& t : rig.sink->texts) {
        if (t.find("Error sending data to socket!") == std::string::npos) continue;
        const size_t at = t.find("(repeated ");
        if (at == std::string::npos) {
            ++first;
            continue;
        }
        ++summaries;
        counted += std::stoull(t.substr(at + 10));
    }
    EXPECT_EQ(first, 1);
    EXPECT_GE(summaries, 2);
    EXPECT_LE(summaries, 4);
    // Every failed packet is in the first line or a count.
    EXPECT_EQ(counted + 1, sent);
}

}  // namespace velorin
