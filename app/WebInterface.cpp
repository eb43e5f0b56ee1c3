#include "app/WebInterface.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "app/Application.h"
#include "app/CpuPreferences.h"
#include "app/LevelMeters.h"
#include "app/MessageList.h"
#include "app/Processor.h"
#include "dsp/DisplayRecord.h"
#include "model/Model.h"
#include "web/HttpServer.h"

namespace velorin {

void ApplicationWebHooks::prepareView(Model& model, int view)
{
    updateStatusTexts(model.parSet());
    if (Processor* processor = model.processor()) processor->onNewDisplayData(view);
    if (view >= 0 && view < Model::kViews) model.viewTimes[view] = 0.0f;
    checkWarnings(&model, view);
    stepGuiCpuMeter(model);
}

void ApplicationWebHooks::stepGuiCpuMeter(Model& model)
{
    Processor* processor = model.processor();
    DisplayRecord* record = processor != nullptr ? processor->displayRecord : nullptr;
    if (record == nullptr) return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t at = static_cast<uint64_t>(now.tv_sec) * 1000000000ull +
                        static_cast<uint64_t>(now.tv_nsec);
    const uint64_t serving = webServingCpuNanoseconds();
    if (lastStepAt_ == 0) {
        lastStepAt_ = at;
        lastServingCpu_ = serving;
        return;
    }
    const uint64_t elapsed = at - lastStepAt_;
    if (elapsed < 500000000ull) return;
    const double share = static_cast<double>(serving - lastServingCpu_) / static_cast<double>(elapsed);
    const float values[kMeterHistoryTracks] = {static_cast<float>(share < 1.0 ? share : 1.0), -1.0f, -1.0f,
                                               -0.0f};
    record->meters[kMeterGuiCpu].appendStep(values, static_cast<float>(static_cast<double>(elapsed) * 1e-9));
    lastStepAt_ = at;
    lastServingCpu_ = serving;
}

WebInterface::WebInterface() = default;

WebInterface::~WebInterface()
{
    stop();
}

void WebInterface::start(Model* model)
{
    Processor* processor = model != nullptr ? model->processor() : nullptr;
    if (server_ != nullptr || processor == nullptr || processor->webEnabled == 0) return;
    const int32_t port = processor->webPort;
    const uint16_t port16 = port > 0 && port <= 65535 ? static_cast<uint16_t>(port) : 0;
    CpuPreferenceState* cpu = applicationCpuState(model);
    const AffinitySetting* placement = cpu != nullptr ? &cpu->applied[kPlacementWebServer] : nullptr;
    // VELORIN_WEB_REFUSE_WEBSOCKETS=1 makes the server refuse WebSockets, so
    // that clients (and their tests) work over HTTP POST.
    WebServerLimits limits;
    const char* refuse = std::getenv("VELORIN_WEB_REFUSE_WEBSOCKETS");
    limits.webSockets = !(refuse != nullptr && std::strcmp(refuse, "1") == 0);
    server_ = makeAligned<HttpServer>(model->instanceIndex, port16, processor->ipAllowList, &hooks_, limits,
                                      placement);
}

void WebInterface::stop()
{
    server_.reset();
}

}  // namespace velorin
