// The web server's "/json" requests on one worker of a server without a
// port, against the full application's parameter tree: one read of 100 ids
// and one write, in requests per second (the 150 ms pacing of a real
// connection is left out).
#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "app/Application.h"
#include "app/StaticSetup.h"
#include "app/WebInterface.h"
#include "model/Model.h"
#include "model/ParSet.h"
#include "model/Parameter.h"
#include "model/ParameterKinds.h"
#include "web/HttpServer.h"

namespace velorin {

namespace {

struct WebRig {
    Model* model = nullptr;
    ApplicationWebHooks hooks;
    HttpServer* server = nullptr;
    std::string reply;

    WebRig()
    {
        initProcessing();
        model = new Model();
        createApplication(model, ApplicationOptions());
        WebServerLimits limits;
        limits.pacingMs = 0;
        server = new HttpServer(0, 0, "", &hooks, limits);
    }
    ~WebRig()
    {
        delete server;
        model->stop();
        delete model;
        shutdownProcessing();
    }

    // Serves one request on worker 0; the reply's size.
    size_t serve(const std::string& request)
    {
        int pair[2];
        socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair);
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

    // The first 100 float settings the remote view shows, as one read.
    std::string hundredIdRead() const
    {
        std::string text = "{";
        int count = 0;
        for (const Parameter* p : model->parSet()->creationOrder) {
            if (count == 100)
                break;
            if (p->kind != TYPE_FLOAT || p->shownInView[HttpServer::kFakeSessionView] == 0)
                continue;
            text += (count++ == 0 ? "'" : ",'") + std::to_string(p->id) + "':{}";
        }
        return "GET /json-1/" + text + "} HTTP/1.0\r\n\r\n";
    }
};

void BM_JsonReadHundredIds(benchmark::State& state)
{
    WebRig rig;
    const std::string request = rig.hundredIdRead();
    size_t bytes = 0;
    for (auto _ : state)
        bytes = rig.serve(request);
    state.SetItemsProcessed(state.iterations());
    state.counters["reply_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_JsonReadHundredIds)->Unit(benchmark::kMicrosecond);

void BM_JsonWrite(benchmark::State& state)
{
    WebRig rig;
    const std::string requests[2] = {"GET /json-1/{'3':{'new_value':'-1'}} HTTP/1.0\r\n\r\n",
                                     "GET /json-1/{'3':{'new_value':'-2'}} HTTP/1.0\r\n\r\n"};
    int turn = 0;
    for (auto _ : state)
        rig.serve(requests[turn++ & 1]);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_JsonWrite)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace velorin
