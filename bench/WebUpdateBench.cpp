// One full-page poll of the binary widget stream ("/update") on one worker of
// a server without a port, against the full application's parameter tree: 200
// widgets the remote view shows, read as full records by the fake session,
// and the same page polled by a browser session with nothing new, in polls
// per second (the 150 ms pacing of a real connection is left out).
#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/Application.h"
#include "app/StaticSetup.h"
#include "app/WebInterface.h"
#include "model/Model.h"
#include "model/ParSet.h"
#include "model/Parameter.h"
#include "web/HttpServer.h"

namespace velorin {

namespace {

struct StreamRig {
    Model* model = nullptr;
    ApplicationWebHooks hooks;
    HttpServer* server = nullptr;
    std::string reply;

    StreamRig()
    {
        initProcessing();
        model = new Model();
        createApplication(model, ApplicationOptions());
        WebServerLimits limits;
        limits.pacingMs = 0;
        server = new HttpServer(0, 0, "", &hooks, limits);
    }
    ~StreamRig()
    {
        delete server;
        model->stop();
        delete model;
        shutdownProcessing();
    }

    // Serves one request on worker 0 (room for the whole reply in the
    // socket); the reply's size.
    size_t serve(const std::string& request)
    {
        int pair[2];
        socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair);
        const int room = 8 << 20;
        setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
        setsockopt(pair[1], SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
        send(pair[1], request.data(), request.size(), MSG_NOSIGNAL);
        shutdown(pair[1], SHUT_WR);
        server->worker(0).serveConnection(pair[0], "");
        reply.clear();
        char buffer[65536];
        for (ssize_t n; (n = recv(pair[1], buffer, sizeof buffer, 0)) > 0;)
            reply.append(buffer, static_cast<size_t>(n));
        close(pair[1]);
        return reply.size();
    }

    // The commands of the first 200 widgets the remote view shows.
    std::string page() const
    {
        std::string text;
        int count = 0;
        char word[16];
        for (const Parameter* p : model->parSet()->creationOrder) {
            if (count == 200)
                break;
            if (p->id < 0 || p->shownInView[HttpServer::kFakeSessionView] == 0 || !p->isActiveInView(10))
                continue;
            snprintf(word, sizeof word, "%X/", p->id);
            text += word;
            ++count;
        }
        return text;
    }

    // A browser session's id from the generated script.
    std::string sessionId()
    {
        serve("GET /objects.js HTTP/1.0\r\n\r\n");
        const size_t at = reply.find("const GUI_INDEX = \"");
        return at == std::string::npos ? "-1" : std::to_string(std::atoi(reply.c_str() + at + 19));
    }
};

void BM_UpdateFullPage(benchmark::State& state)
{
    StreamRig rig;
    const std::string request = "GET /update-1/" + rig.page() + " HTTP/1.0\r\n\r\n";
    size_t bytes = 0;
    for (auto _ : state)
        bytes = rig.serve(request);
    state.SetItemsProcessed(state.iterations());
    state.counters["reply_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_UpdateFullPage)->Unit(benchmark::kMicrosecond);

void BM_UpdateUnchangedPage(benchmark::State& state)
{
    StreamRig rig;
    const std::string request = "GET /update" + rig.sessionId() + "/" + rig.page() + " HTTP/1.0\r\n\r\n";
    rig.serve(request);  // the first poll takes every change
    size_t bytes = 0;
    for (auto _ : state)
        bytes = rig.serve(request);
    state.SetItemsProcessed(state.iterations());
    state.counters["reply_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_UpdateUnchangedPage)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace velorin
