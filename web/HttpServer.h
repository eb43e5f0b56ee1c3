// The embedded web server: one TCP port on all IPv4 interfaces, an accept
// thread "Server" that checks each client against the IP allow-list and hands
// the connection to the first idle of ten "Server worker %d" threads. It also
// keeps what the workers share: the session table, the per-view pacing
// semaphores and the ".web" folder of client files that override the built-in
// ones.
#pragma once

#include <semaphore.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "core/VN_Thread.h"
#include "web/AllowList.h"
#include "web/ServerWorker.h"
#include "web/WebServerHooks.h"

namespace velorin {

// CPU time (each worker's thread clock) that the web server's workers have
// spent handling requests since the program started, over all servers.
uint64_t webServingCpuNanoseconds();

struct GraphWorkspace;

struct SessionEntry {
    int32_t sessionId = -1;
    int32_t guiIndex = -1;
    int32_t age = -1;  // -1: free
};

class HttpServer : public VN_Thread {
public:
    static constexpr int kWorkers = 10;
    static constexpr int kMaxPending = 63;
    // Room for a burst of connections while the accept thread waits for a
    // free worker (a smaller queue drops them, and clients retry seconds
    // later).
    static constexpr int kListenBacklog = 64;
    static constexpr int kSessions = 8;
    static constexpr int kPacingViews = 12;
    static constexpr int kFakeSessionView = 10;
    static constexpr int32_t kThreadPriority = static_cast<int32_t>(0x8000001Eu);  // nice +10

    // Builds everything and starts the accept thread and the ten workers.
    // allowList is the caller's text; it must outlive the server and is
    // compared again at every accepted connection. hooks (may be null) must
    // outlive the server too. Port 0 opens no socket.
    // affinity (may be null) is the processor's placement entry of the web
    // server threads; it must outlive the server.
    HttpServer(int instance, uint16_t port, const char* allowList, WebServerHooks* hooks = nullptr,
               const WebServerLimits& limits = {}, const AffinitySetting* affinity = nullptr);
    // Stops and joins every thread, closes every socket it still holds.
    ~HttpServer() override;
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Shuts the listening socket down (the accept thread closes it) and stops
    // every worker.
    void wake() override;

    int instance() const { return instance_; }
    uint16_t port() const { return port_; }
    bool stopping() const { return stopRequested.load(); }
    bool hasWebFolder() const { return webFolderFd_ >= 0; }
    int webFolder() const { return webFolderFd_; }
    const WebServerLimits& limits() const { return limits_; }
    WebServerHooks& hooks() { return *hooks_; }
    ServerWorker& worker(int i) { return workers_[i]; }
    sem_t* pacingSemaphore(int view) { return &pacing_[view]; }
    // The listening descriptor (-1 while none is open).
    int listeningSocket() const { return listenFd_.load(); }
    // Connections handed to a worker so far.
    int64_t handedOver() const { return handedOver_.load(); }
    // Where the graph displays draw while a worker serves "/update" (under
    // the global model mutex): made once with the server.
    GraphWorkspace* graphWorkspace() { return graphs_.get(); }
    // Graph workspaces the servers of this process have made.
    static int64_t graphWorkspacesMade();

    // ---- session table, under a lock of its own (taken inside the model
    // lock by "/objects.js", never the other way round) ----
    // Looks id up: the matching entry's age becomes 0, every other entry in
    // use ages by one. The GUI index of the match, 10 for -1, -1 for none.
    int lookUpSession(int32_t id);
    // The GUI index of a session for id (looked up as above, or created in a
    // free entry, else the oldest); *id becomes the session's id.
    int lookUpOrCreateSession(int32_t* id, bool* invalid);
    SessionEntry session(int entry);

private:
    struct Pending {
        int fd = -1;
        uint8_t allowed = 0;
        int64_t acceptedMs = 0;
        char address[ServerWorker::kAddressSize] = {};
    };

    void acceptThread();
    void selectLoop(int listenFd);
    // Accepts one waiting connection into the pending list; false when none
    // was waiting.
    bool acceptOne(int listenFd, int64_t nowMs);
    bool handOver(Pending& pending);

    int instance_;
    uint16_t port_;
    const char* allowListText_;
    WebServerHooks* hooks_;
    WebServerHooks defaultHooks_;
    WebServerLimits limits_;
    sem_t pacing_[kPacingViews];
    int32_t busyWaitCounter_ = 0;
    Pending pending_[kMaxPending];
    int pendingCount_ = 0;
    std::atomic<int> listenFd_{-1};
    ServerWorker workers_[kWorkers];
    std::mutex sessionMutex_;
    SessionEntry sessions_[kSessions];
    AllowList allowList_;
    int webFolderFd_ = -1;
    std::atomic<int64_t> handedOver_{0};
    std::unique_ptr<GraphWorkspace> graphs_;
};

}  // namespace velorin
