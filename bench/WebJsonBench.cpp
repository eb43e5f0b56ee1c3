// The web server's "/json" requests on one worker of a server without a
// port, against the full application's parameter tree: one read of 100 ids
// and one write, in requests per second (the 150 ms pacing of a real
// connection is left out).
#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "WebBenchRig.h"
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

struct WebRig : WebBenchRig {
    // The first 100 float settings the remote view shows, as one read.
    std::string hundredIdRead() const
    {
        std::string text = "{";
        int count = 0;
        for (const Parameter* p : model->parSet()->creationOrder) {
            if (count == 100) break;
            if (p->kind != TYPE_FLOAT || p->shownInView[HttpServer::kFakeSessionView] == 0) continue;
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
    for (auto _ : state) bytes = rig.serve(request);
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
    for (auto _ : state) rig.serve(requests[turn++ & 1]);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_JsonWrite)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace velorin
