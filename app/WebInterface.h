// The web interface of the console program: the server is built once the
// settings are loaded, when the processor's web interface is on (by -w or by
// the settings), and taken down before the model stops.
#pragma once

#include <cstdint>
#include <memory>

#include "core/AlignedAlloc.h"
#include "web/WebServerHooks.h"

namespace velorin {

class HttpServer;
class Model;

// The per-view refresh before a parameter request: status texts, the
// processor's display data of the view, its display value, the warning
// checks and the GUI CPU meter.
class ApplicationWebHooks : public WebServerHooks {
public:
    void prepareView(Model& model, int view) override;

private:
    // One step of the GUI CPU meter per half second at most: the serving
    // time of the web workers since the last step over the time passed.
    void stepGuiCpuMeter(Model& model);
    uint64_t lastServingCpu_ = 0;
    uint64_t lastStepAt_ = 0;
};

class WebInterface {
public:
    WebInterface();
    ~WebInterface();
    WebInterface(const WebInterface&) = delete;
    WebInterface& operator=(const WebInterface&) = delete;

    // Starts the server on the processor's port and allow-list when its web
    // interface is on; nothing otherwise or when one runs already.
    void start(Model* model);
    // Stops and frees the server (its threads are joined).
    void stop();
    bool running() const { return server_ != nullptr; }

private:
    ApplicationWebHooks hooks_;
    AlignedPtr<HttpServer> server_;
};

}  // namespace velorin
