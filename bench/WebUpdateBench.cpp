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

#include "WebBenchRig.h"
#include "app/Application.h"
#include "app/StaticSetup.h"
#include "app/WebInterface.h"
#include "model/Model.h"
#include "model/ParSet.h"
#include "model/Parameter.h"
#include "web/HttpServer.h"

namespace velorin {

namespace {

struct StreamRig : WebBenchRig {
    // The commands of the first 200 widgets the remote view shows.
    std::string page() const
    {
        std::string text;
        int count = 0;
        char word[16];
        for (const Parameter* p : model->parSet()->creationOrder) {
            if (count == 200) break;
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
    for (auto _ : state) bytes = rig.serve(request);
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
    for (auto _ : state) bytes = rig.serve(request);
    state.SetItemsProcessed(state.iterations());
    state.counters["reply_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_UpdateUnchangedPage)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace velorin
