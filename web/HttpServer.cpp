#include "web/HttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sodium.h>

#include "core/ThreadControl.h"
#include "dsp/GraphWorkspace.h"

namespace velorin {

namespace {

int64_t monotonicMs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Sleeps up to ms milliseconds in steps of 100 ms, less when stop is set.
void sleepUnlessStopped(const std::atomic<bool>& stop, int ms)
{
    for (int waited = 0; waited < ms && !stop.load(); waited += 100) usleep(100 * 1000);
}

}  // namespace

namespace {
std::atomic<int64_t> graphWorkspaceCount{0};
}  // namespace

int64_t HttpServer::graphWorkspacesMade()
{
    return graphWorkspaceCount.load();
}

HttpServer::HttpServer(int instance, uint16_t port, const char* allowList, WebServerHooks* hooks,
                       const WebServerLimits& limits, const AffinitySetting* affinitySetting)
    : VN_Thread(1, "Server", nullptr, false, true, false)
    , instance_(instance)
    , port_(port)
    , allowListText_(allowList)
    , hooks_(hooks != nullptr ? hooks : &defaultHooks_)
    , limits_(limits)
{
    body = [this] { acceptThread(); };
    graphs_ = std::make_unique<GraphWorkspace>();
    graphWorkspaceCount.fetch_add(1);
    for (sem_t& s : pacing_) sem_init(&s, 0, 0);
    struct stat info;
    if (stat(".web", &info) == 0 && S_ISDIR(info.st_mode))
        webFolderFd_ = open(".web", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    allowList_.parse(allowListText_);
    // The random generator of the session ids; safe to call more than once.
    if (sodium_init() < 0) fprintf(stderr, "The web server's random generator could not be set up.\n");

    start();
    // Without a port the accept thread ends at once; there is nothing to set.
    if (port_ != 0) setPriority(kThreadPriority);
    for (int i = 0; i < kWorkers; ++i) {
        ServerWorker& w = workers_[i];
        snprintf(w.name, sizeof w.name, "Server worker %d", i);
        w.attach(this, i);
        w.start();
        w.setPriority(kThreadPriority);
    }
    if (affinitySetting != nullptr) {
        affinity = affinitySetting;
        if (port_ != 0) applyAffinity("Server httpThread");
        for (ServerWorker& w : workers_) {
            w.affinity = affinitySetting;
            w.applyAffinity("Server httpThread");
        }
    }
}

HttpServer::~HttpServer()
{
    stop();
    for (int i = 0; i < pendingCount_; ++i) close(pending_[i].fd);
    pendingCount_ = 0;
    for (sem_t& s : pacing_) sem_destroy(&s);
    if (webFolderFd_ >= 0) close(webFolderFd_);
}

void HttpServer::wake()
{
    const int fd = listenFd_.load();
    if (fd >= 0) shutdown(fd, SHUT_RDWR);
    // Every worker is told first and they all end side by side: each join
    // waits only a little while before it gives the thread up, and workers
    // run at a low priority on a busy machine.
    for (ServerWorker& w : workers_) {
        w.stopRequested.exchange(true);
        w.wake();
    }
    for (ServerWorker& w : workers_) w.stop();
}

void HttpServer::acceptThread()
{
    if (port_ == 0) return;
    while (!stopRequested.load()) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        bool opened = fd >= 0;
        if (opened) {
            const int one = 1;
            setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_ANY);
            address.sin_port = htons(port_);
            opened = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     listen(fd, kListenBacklog) == 0;
        }
        if (!opened) {
            fprintf(stderr, "Error: Opening web server http socket on port %d failed!\n", port_);
            fputs("Closed web server http socket.\n", stderr);
            if (fd >= 0) close(fd);
        } else {
            fprintf(stderr, "Opened web server http socket on port %d.\n", port_);
            listenFd_ = fd;
            selectLoop(fd);
            listenFd_ = -1;
            close(fd);
            fputs("Closed web server http socket.\n", stderr);
        }
        if (stopRequested.load()) break;
        fputs("Opening HTTP server failed, retrying in 60 seconds...\n", stderr);
        sleepUnlessStopped(stopRequested, 60000);
    }
}

void HttpServer::selectLoop(int listenFd)
{
    pollfd polled[kMaxPending + 1];
    while (!stopRequested.load()) {
        polled[0] = {listenFd, POLLIN, 0};
        for (int i = 0; i < pendingCount_; ++i) polled[1 + i] = {pending_[i].fd, POLLIN, 0};
        const int polledPending = pendingCount_;
        const int n = poll(polled, static_cast<nfds_t>(polledPending) + 1, 250);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (stopRequested.load()) return;
        if ((polled[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return;  // shut down by wake
        const int64_t nowMs = monotonicMs();
        bool waiting = false;
        // Hand over before accepting: a connection is never handed over in
        // the iteration in which it is accepted. The list stays in accept
        // order, so the connection that waited longest is served first; the
        // poll results are matched by descriptor while the list shrinks.
        int polledAt = 0;
        for (int i = 0; i < pendingCount_;) {
            Pending& entry = pending_[i];
            while (polledAt < polledPending && polled[1 + polledAt].fd != entry.fd) ++polledAt;
            if (polledAt >= polledPending) break;
            const short events = polled[1 + polledAt].revents;
            bool remove = false;
            if (events == 0) {
                // A connection that never sends is closed after its time.
                if (nowMs - entry.acceptedMs >= limits_.pendingTimeoutMs) {
                    close(entry.fd);
                    remove = true;
                }
            } else if (handOver(entry)) {
                busyWaitCounter_ = 0;
                remove = true;
            } else {
                waiting = true;
            }
            if (remove) {
                for (int k = i + 1; k < pendingCount_; ++k) pending_[k - 1] = pending_[k];
                --pendingCount_;
            } else {
                ++i;
            }
        }
        // Every connection the kernel holds is taken into the pending list
        // at once, so that none waits in the small backlog (where a client's
        // connection attempt would be dropped and retried seconds later).
        if ((polled[0].revents & POLLIN) != 0) {
            while (pendingCount_ < kMaxPending && acceptOne(listenFd, nowMs)) {}
            if (pendingCount_ >= kMaxPending) waiting = true;
        }
        if (waiting && !stopRequested.load()) {
            usleep(100 * 1000);
            ++busyWaitCounter_;
        }
    }
}

bool HttpServer::acceptOne(int listenFd, int64_t nowMs)
{
    sockaddr_in client{};
    socklen_t length = sizeof client;
    const int fd = accept4(listenFd, reinterpret_cast<sockaddr*>(&client), &length, SOCK_CLOEXEC);
    if (fd < 0) return false;
    if (allowList_.differsFrom(allowListText_)) allowList_.parse(allowListText_);
    Pending& entry = pending_[pendingCount_++];
    entry.fd = fd;
    entry.acceptedMs = nowMs;
    entry.address[0] = 0;
    const uint32_t address = client.sin_family == AF_INET ? ntohl(client.sin_addr.s_addr) : 0;
    entry.allowed = client.sin_family == AF_INET && allowList_.allows(address) ? 1 : 0;
    if (!entry.allowed) {
        char text[INET_ADDRSTRLEN] = {};
        if (client.sin_family != AF_INET ||
            inet_ntop(AF_INET, &client.sin_addr, text, sizeof text) == nullptr || text[0] == 0)
            snprintf(text, sizeof text, "UNKNOWN");
        snprintf(entry.address, sizeof entry.address, "%s", text);
    }
    return true;
}

bool HttpServer::handOver(Pending& pending)
{
    for (ServerWorker& w : workers_) {
        if (w.busy.load() != 0) continue;
        w.busy = 1;
        w.clientSocket = pending.fd;
        snprintf(w.refusedAddress, sizeof w.refusedAddress, "%s", pending.allowed ? "" : pending.address);
        handedOver_.fetch_add(1);
        sem_post(&w.semaphore);
        return true;
    }
    return false;
}

namespace {

// A new session id: 31 bits from the system's random generator, so that no
// one can guess another client's session; never the fake session's -1.
int32_t randomSessionId()
{
    uint32_t bits = 0;
    randombytes_buf(&bits, sizeof bits);
    return static_cast<int32_t>(bits & 0x7FFFFFFFu);
}

}  // namespace

int HttpServer::lookUpSession(int32_t id)
{
    if (id == -1) return kFakeSessionView;
    std::lock_guard<std::mutex> hold(sessionMutex_);
    int found = -1;
    for (SessionEntry& e : sessions_) {
        if (e.age >= 0 && e.sessionId == id) {
            e.age = 0;
            found = e.guiIndex;
        } else if (e.age >= 0 && e.age < 0x7FFFFFF0) {
            ++e.age;
        }
    }
    return found;
}

int HttpServer::lookUpOrCreateSession(int32_t* id, bool* invalid)
{
    *invalid = false;
    std::lock_guard<std::mutex> hold(sessionMutex_);
    int found = -1;
    for (SessionEntry& e : sessions_) {
        if (e.age >= 0 && e.sessionId == *id) {
            e.age = 0;
            found = e.guiIndex;
        } else if (e.age >= 0 && e.age < 0x7FFFFFF0) {
            ++e.age;
        }
    }
    if (found > 9) {
        *invalid = true;
        return -1;
    }
    if (found >= 0) return found;
    int chosen = -1;
    for (int i = 0; i < kSessions && chosen < 0; ++i) {
        if (sessions_[i].age < 0) chosen = i;
    }
    if (chosen < 0) {
        chosen = 0;
        for (int i = 1; i < kSessions; ++i) {
            if (sessions_[i].age > sessions_[chosen].age) chosen = i;
        }
    }
    int32_t newId = randomSessionId();
    for (bool clash = true; clash;) {
        clash = false;
        for (const SessionEntry& e : sessions_) {
            if (e.age >= 0 && e.sessionId == newId) {
                clash = true;
                ++newId;
                if (newId < 0) newId = 0;
            }
        }
    }
    sessions_[chosen] = {newId, chosen + 1, 0};
    *id = newId;
    return chosen + 1;
}

SessionEntry HttpServer::session(int entry)
{
    std::lock_guard<std::mutex> hold(sessionMutex_);
    return sessions_[entry];
}

}  // namespace velorin
