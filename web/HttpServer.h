// The embedded web server: one TCP port on all IPv4 interfaces, an accept
// thread "Server" that checks each client against the IP allow-list as it
// accepts it and hands the connection to the first idle of ten "Server
// worker %d" threads once it has something to read. It also keeps what the
// workers share: the session table, the per-view pacing semaphores and the
// ".web" folder of client files that override the built-in ones.
//
// The accept thread polls every connection that no worker serves: new ones
// until their request starts, refused ones while their refusal page drains,
// and open WebSockets between their messages (a WebSocket holds a worker
// only while one of its messages is served, so plain HTTP always finds
// one), and at most four workers serve WebSocket messages at once. The
// pacing wait of a parameter request is spent there too, before the
// hand-over, instead of on a worker.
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
    // Connections the accept thread holds at once (waiting, refused, open
    // WebSockets between messages); room for every worker's connection
    // coming back is always kept.
    static constexpr int kMaxConnections = 256;
    // Connections one client address may hold at once (in the accept
    // thread and on workers), and workers it may hold; 127.0.0.1, the host
    // itself and any reverse proxy on it, is not limited.
    static constexpr int kConnectionsPerAddress = 32;
    static constexpr int kWorkersPerAddress = 4;
    // Workers that serve messages of open WebSockets at once.
    static constexpr int kWebSocketWorkers = 4;
    // How long a refused client's page may take to drain before its
    // connection is closed.
    static constexpr int kRefusalDrainMs = 1000;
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
    // True when an accept thread polls the connections between requests
    // (a server with a port), so that a worker may give an open WebSocket
    // back between its messages.
    bool parksConnections() const { return port_ != 0; }
    // Wakes the accept thread's poll (a worker became idle or gave a
    // connection back).
    void signalAcceptLoop();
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
    enum class Held : uint8_t {
        Waiting,   // accepted, nothing read yet
        Pacing,    // its request has started; handed over at dueMs
        Ready,     // waits for an idle worker
        Refusing,  // refused; the page is sent, the rest is drained
        Parked,    // an open WebSocket between messages
    };
    // A connection the accept thread holds.
    struct Connection {
        int fd = -1;
        Held state = Held::Waiting;
        uint8_t kind = 0;    // ServerWorker::HandOver
        bool paced = false;  // its pacing wait is spent
        uint32_t address = 0;
        int64_t sinceMs = 0;
        int64_t dueMs = 0;
    };

    void acceptThread();
    // The accept thread and the workers follow the placement entry.
    void followAffinity();
    void selectLoop(int listenFd);
    // Accepts every waiting connection; refused ones get their page at once.
    void acceptWaiting(int listenFd, int64_t nowMs);
    // Takes back the open WebSockets workers gave back.
    void collectReturned(int64_t nowMs);
    // A connection whose request has started: paced when its target is a
    // parameter request.
    void requestStarted(Connection& c, int64_t nowMs);
    bool handOver(Connection& c);
    int connectionsOf(uint32_t address) const;
    int workersOf(uint32_t address) const;
    void closeHeld(int at);

    int instance_;
    uint16_t port_;
    const char* allowListText_;
    WebServerHooks* hooks_;
    WebServerHooks defaultHooks_;
    WebServerLimits limits_;
    sem_t pacing_[kPacingViews];
    int32_t busyWaitCounter_ = 0;
    Connection held_[kMaxConnections];
    int heldCount_ = 0;
    int wakeFd_ = -1;  // an eventfd the workers write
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
