// What the web server asks of the program around it, beyond the model: the
// per-view refresh before a parameter request (status texts, display data,
// warnings), which the application provides. The base does nothing.
#pragma once

#include <cstdint>

namespace velorin {

class Model;

class WebServerHooks {
public:
    WebServerHooks() = default;
    virtual ~WebServerHooks() = default;
    WebServerHooks(const WebServerHooks&) = delete;
    WebServerHooks& operator=(const WebServerHooks&) = delete;

    // With the global model mutex held, before a "/json" request of a view.
    virtual void prepareView(Model& model, int view)
    {
        (void)model;
        (void)view;
    }
};

// Limits of the server that tests, the fuzz target and the benchmark may
// change; the defaults are the program's.
struct WebServerLimits {
    int32_t pacingMs = 150;            // wait before each "/json" and "/update" request
    int32_t requestTimeoutMs = 5000;   // a whole request (head and body), a started message, each send
    int32_t messageTimeoutMs = 60000;  // an open WebSocket's wait for its next message
    int32_t pendingTimeoutMs = 20000;  // a connection that sends nothing is closed after this
    // False: every WebSocket upgrade is refused ("/websocket" answers
    // "500 NO WEBSOCKETS"), so that clients poll over HTTP POST.
    bool webSockets = true;
};

}  // namespace velorin
