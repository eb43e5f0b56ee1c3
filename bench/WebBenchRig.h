// The web benchmarks' rig: the application and one server without
// pacing, serving single requests on worker 0 over a socket pair with room
// for the whole reply.
#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "app/Application.h"
#include "app/StaticSetup.h"
#include "app/WebInterface.h"
#include "model/Model.h"
#include "web/HttpServer.h"

namespace velorin {

struct WebBenchRig {
    Model* model = nullptr;
    ApplicationWebHooks hooks;
    HttpServer* server = nullptr;
    std::string reply;

    WebBenchRig()
    {
        initProcessing();
        model = new Model();
        createApplication(model, ApplicationOptions());
        WebServerLimits limits;
        limits.pacingMs = 0;
        server = new HttpServer(0, 0, "", &hooks, limits);
    }
    ~WebBenchRig()
    {
        delete server;
        model->stop();
        delete model;
        shutdownProcessing();
    }
    WebBenchRig(const WebBenchRig&) = delete;
    WebBenchRig& operator=(const WebBenchRig&) = delete;

    // Serves one request; the reply's size.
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
};

}  // namespace velorin
