#include "web/HttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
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
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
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
        for (ServerWorker& w : workers_) w.affinity = affinitySetting;
        followAffinity();
    }
}

void HttpServer::followAffinity()
{
    if (affinity == nullptr) return;
    if (port_ != 0) applyAffinity();
    for (ServerWorker& w : workers_) w.applyAffinity();
}

HttpServer::~HttpServer()
{
    stop();
    for (int i = 0; i < heldCount_; ++i) close(held_[i].fd);
    heldCount_ = 0;
    for (ServerWorker& w : workers_) {
        const int fd = w.returnedFd.exchange(-1);
        if (fd >= 0) close(fd);
    }
    if (wakeFd_ >= 0) close(wakeFd_);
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

void HttpServer::signalAcceptLoop()
{
    if (wakeFd_ < 0) return;
    const uint64_t one = 1;
    ssize_t written = write(wakeFd_, &one, sizeof one);
    (void)written;  // a counter that is already set wakes the loop as well
}

namespace {

constexpr uint32_t kLoopback = 0x7F000001u;  // 127.0.0.1

}  // namespace

void HttpServer::selectLoop(int listenFd)
{
    pollfd polled[kMaxConnections + 2];
    int polledHeld[kMaxConnections + 2];
    while (!stopRequested.load()) {
        // A changed placement reaches the server's threads within a pass.
        followAffinity();
        int64_t nowMs = monotonicMs();
        collectReturned(nowMs);
        // Connections are polled while they wait for their first bytes, for
        // the rest of a refused client's bytes and for a WebSocket's next
        // message; a paced one waits for its time, a ready one for a worker
        // (a worker that becomes idle writes the wake counter).
        int timeoutMs = 250;
        nfds_t count = 0;
        polled[count++] = {listenFd, POLLIN, 0};
        polled[count++] = {wakeFd_, POLLIN, 0};
        for (int i = 0; i < heldCount_; ++i) {
            const Connection& c = held_[i];
            if (c.state == Held::Pacing) {
                const int64_t left = c.dueMs - nowMs;
                if (left < timeoutMs) timeoutMs = left > 0 ? static_cast<int>(left) : 0;
            } else if (c.state != Held::Ready) {
                polledHeld[count] = i;
                polled[count++] = {c.fd, POLLIN, 0};
            }
        }
        const int n = poll(polled, count, timeoutMs);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (stopRequested.load()) return;
        if ((polled[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return;  // shut down by wake
        if ((polled[1].revents & POLLIN) != 0) {
            uint64_t counter = 0;
            ssize_t got = read(wakeFd_, &counter, sizeof counter);
            (void)got;
        }
        nowMs = monotonicMs();
        collectReturned(nowMs);
        for (nfds_t k = 2; k < count; ++k) {
            Connection& c = held_[polledHeld[k]];
            const bool readable = polled[k].revents != 0;
            switch (c.state) {
            case Held::Waiting:
                if (readable)
                    requestStarted(c, nowMs);
                else if (nowMs - c.sinceMs >= limits_.pendingTimeoutMs)
                    closeHeld(polledHeld[k]);  // a connection that never sends
                break;
            case Held::Refusing: {
                bool done = nowMs - c.sinceMs >= kRefusalDrainMs;
                if (readable) {
                    char scratch[4096];
                    const ssize_t got = recv(c.fd, scratch, sizeof scratch, MSG_DONTWAIT);
                    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                        done = true;
                }
                if (done) closeHeld(polledHeld[k]);
                break;
            }
            case Held::Parked:
                if (readable) {
                    c.sinceMs = nowMs;
                    const bool paced = c.kind == ServerWorker::kOpenWebSocket && limits_.pacingMs > 0;
                    c.paced = paced;
                    c.state = paced ? Held::Pacing : Held::Ready;
                    c.dueMs = nowMs + (paced ? limits_.pacingMs : 0);
                } else if (nowMs - c.sinceMs >= limits_.messageTimeoutMs) {
                    // A WebSocket silent for its message time is closed.
                    static const uint8_t kCloseFrame[2] = {0x88, 0x00};
                    ssize_t sent = send(c.fd, kCloseFrame, 2, MSG_DONTWAIT | MSG_NOSIGNAL);
                    (void)sent;
                    closeHeld(polledHeld[k]);
                }
                break;
            default: break;
            }
        }
        bool waiting = false;
        // Hand over in the order of arrival; a connection accepted in this
        // iteration is never handed over in it.
        for (int i = 0; i < heldCount_; ++i) {
            Connection& c = held_[i];
            if (c.fd < 0) continue;
            if (c.state == Held::Pacing && c.dueMs <= nowMs) c.state = Held::Ready;
            if (c.state != Held::Ready) continue;
            if (handOver(c)) {
                busyWaitCounter_ = 0;
                c.fd = -1;
            } else {
                waiting = true;
            }
        }
        int kept = 0;
        for (int i = 0; i < heldCount_; ++i) {
            if (held_[i].fd >= 0) held_[kept++] = held_[i];
        }
        heldCount_ = kept;
        if ((polled[0].revents & POLLIN) != 0) acceptWaiting(listenFd, nowMs);
        if (waiting) ++busyWaitCounter_;
    }
}

void HttpServer::closeHeld(int at)
{
    close(held_[at].fd);
    held_[at].fd = -1;
}

int HttpServer::connectionsOf(uint32_t address) const
{
    int n = 0;
    for (int i = 0; i < heldCount_; ++i) n += held_[i].fd >= 0 && held_[i].address == address ? 1 : 0;
    return n + workersOf(address);
}

int HttpServer::workersOf(uint32_t address) const
{
    int n = 0;
    for (const ServerWorker& w : workers_) n += w.busy.load() != 0 && w.handedAddress == address ? 1 : 0;
    return n;
}

void HttpServer::collectReturned(int64_t nowMs)
{
    for (ServerWorker& w : workers_) {
        if (w.returnedFd.load() < 0) continue;
        const int fd = w.returnedFd.exchange(-1);
        if (fd < 0) continue;
        // New connections always leave room for these.
        if (heldCount_ >= kMaxConnections) {
            close(fd);
            continue;
        }
        Connection& c = held_[heldCount_++];
        c = Connection{};
        c.fd = fd;
        c.state = Held::Parked;
        c.kind = w.returnedKind;
        c.address = w.handedAddress;
        c.sinceMs = nowMs;
    }
}

void HttpServer::requestStarted(Connection& c, int64_t nowMs)
{
    c.state = Held::Ready;
    c.kind = ServerWorker::kNewConnection;
    c.sinceMs = nowMs;
    if (limits_.pacingMs <= 0) return;
    // A parameter request waits its pacing time here rather than on a
    // worker; the bytes are only looked at, the worker reads them.
    char start[1024];
    const ssize_t got = recv(c.fd, start, sizeof start - 1, MSG_PEEK | MSG_DONTWAIT);
    if (got <= 0) return;
    start[got] = 0;
    if (!isPacedRequest(start)) return;
    c.paced = true;
    c.state = Held::Pacing;
    c.dueMs = nowMs + limits_.pacingMs;
}

void HttpServer::acceptWaiting(int listenFd, int64_t nowMs)
{
    while (heldCount_ < kMaxConnections - kWorkers) {
        sockaddr_in client{};
        socklen_t length = sizeof client;
        const int fd = accept4(listenFd, reinterpret_cast<sockaddr*>(&client), &length, SOCK_CLOEXEC);
        if (fd < 0) return;
        if (allowList_.differsFrom(allowListText_)) allowList_.parse(allowListText_);
        const bool inet = client.sin_family == AF_INET;
        const uint32_t address = inet ? ntohl(client.sin_addr.s_addr) : 0;
        // One address may not take every connection and worker for itself.
        if (address != kLoopback && connectionsOf(address) >= kConnectionsPerAddress) {
            close(fd);
            continue;
        }
        Connection& c = held_[heldCount_++];
        c = Connection{};
        c.fd = fd;
        c.address = address;
        c.sinceMs = nowMs;
        if (inet && allowList_.allows(address)) continue;
        // Refused before any byte is read: the page goes out at once (it fits
        // the socket's buffer), and what the client sends is drained a
        // little while without a worker, so that the close does not reset
        // the connection before the page is read.
        char text[INET_ADDRSTRLEN] = {};
        if (!inet || inet_ntop(AF_INET, &client.sin_addr, text, sizeof text) == nullptr || text[0] == 0)
            snprintf(text, sizeof text, "UNKNOWN");
        char page[1024];
        const size_t size = ServerWorker::refusalPage(page, sizeof page, text);
        ssize_t sent = send(fd, page, size, MSG_DONTWAIT | MSG_NOSIGNAL);
        (void)sent;
        shutdown(fd, SHUT_WR);
        c.state = Held::Refusing;
    }
}

bool HttpServer::handOver(Connection& c)
{
    if (c.address != kLoopback && workersOf(c.address) >= kWorkersPerAddress) return false;
    if (c.kind != ServerWorker::kNewConnection) {
        // The messages of open WebSockets take at most their share of the
        // workers; the rest stay free for plain HTTP.
        int serving = 0;
        for (const ServerWorker& w : workers_)
            serving += w.busy.load() != 0 && w.handedKind != ServerWorker::kNewConnection ? 1 : 0;
        if (serving >= kWebSocketWorkers) return false;
    }
    for (ServerWorker& w : workers_) {
        // A worker whose WebSocket has not been taken back yet waits.
        if (w.busy.load() != 0 || w.returnedFd.load() >= 0) continue;
        w.busy = 1;
        w.clientSocket = c.fd;
        w.handedKind = c.kind;
        w.handedPaced = c.paced;
        w.handedAddress = c.address;
        w.refusedAddress[0] = 0;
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
