// Fuzz target of the web server's request handling: the request reader, the
// method and target parsing, the WebSocket handshake and message reader, the
// routes, the JSON parameter protocol, the binary widget stream and preset
// uploads and downloads, on a worker of a server without a port, over a
// socket pair, with a small parameter tree and a preset folder of its own as
// the model. Checks beyond crashes: every reply of a plain request starts
// with a status line, a "/json" reply with the model closes its object, and
// a "/update" reply is whole records, each closed by its end word. Inputs
// that start with 0x01 are the frames of an upgraded connection.
#include <dirent.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include <cstring>
#include <string>
#include <thread>

#include "FuzzCheck.h"
#include "model/GlobalModelRecord.h"
#include "model/Model.h"
#include "model/ParSet.h"
#include "params/PFloat.h"
#include "params/ValueParameter.h"
#include "settings/PresetLibrary.h"
#include "web/HttpServer.h"

namespace {

using namespace velorin;

constexpr uint64_t kViewMask = 0x0000000800000008ull;

LabelRecord label(const char* name)
{
    LabelRecord record;
    makeLabelRecord(record, name, nullptr);
    return record;
}

struct Fixture {
    Model model;
    ParSet* parSet = nullptr;
    HttpServer* server = nullptr;
    std::string folder;

    Fixture()
    {
        char pattern[] = "/tmp/velorin-fuzz-presets-XXXXXX";
        if (mkdtemp(pattern) != nullptr) folder = pattern;
        model.presetLibrary = new PresetLibrary(&model, folder.c_str());
        parSet = new ParSet(&model);
        model.attachParSet(parSet);
        LabelRecord section = label("Test");
        LabelRecord key = label("Level");
        auto* slider = new PFloat(parSet, kViewMask, 3, TYPE_FLOAT, 1, 0.0f, 10.0f, 1.0f, 1.0f, 1.0f, 1.0f,
                                  "k", &section, &key, "Level", "%.1f", false, false);
        slider->finishConstruction();
        parSet->registerParameter(slider, 0);
        LabelRecord onKey = label("On");
        auto* on = new PBoolBase(parSet, kViewMask, 4, TYPE_BOOL, "On", "k", &section, &onKey);
        on->setAllValues(true);
        on->finishConstruction();
        parSet->registerParameter(on, 1);
        parSet->refreshAllViewFlags();
        setModelForInstance(0, &model);
        WebServerLimits limits;
        limits.pacingMs = 0;
        limits.requestTimeoutMs = 1000;
        limits.messageTimeoutMs = 1000;
        server = new HttpServer(0, 0, "", nullptr, limits);
    }
};

Fixture& fixture()
{
    static Fixture* f = new Fixture();
    return *f;
}

// Whole records of 16-bit words: class, length (two words), id, flags, the
// payload, then 9999.
bool wholeRecords(const std::string& body)
{
    if (body.size() % 2 != 0) return false;
    auto word = [&](size_t w) {
        return static_cast<uint32_t>(static_cast<uint8_t>(body[2 * w]) | static_cast<uint8_t>(body[2 * w + 1])
                                                                             << 8);
    };
    const size_t n = body.size() / 2;
    size_t at = 0;
    while (at < n) {
        if (at + 5 > n) return false;
        const size_t length = word(at + 1) | word(at + 2) << 16;
        if (at + 5 + length + 1 > n || word(at + 5 + length) != 9999) return false;
        at += 6 + length;
    }
    return true;
}

// Keeps the preset folder from growing over a fuzzing run.
void emptyFolder(const std::string& folder)
{
    DIR* d = opendir(folder.c_str());
    if (d == nullptr) return;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] != '.' || (e->d_name[1] != 0 && e->d_name[1] != '.'))
            unlink((folder + "/" + e->d_name).c_str());
    }
    closedir(d);
}

// An input whose first byte is 0x01 is WebSocket frames: the rest follows
// a fixed upgrade request, so that every mutation lands on the frame reader.
const std::string kUpgrade = "GET /websocket/ HTTP/1.1\r\nUpgrade: websocket\r\nSec-WebSocket-Key: "
                             "dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* rawData, size_t rawSize)
{
    Fixture& f = fixture();
    std::string framed;
    const uint8_t* data = rawData;
    size_t size = rawSize;
    if (rawSize > 0 && rawData[0] == 0x01) {
        framed = kUpgrade;
        framed.append(reinterpret_cast<const char*>(rawData + 1), rawSize - 1);
        data = reinterpret_cast<const uint8_t*>(framed.data());
        size = framed.size();
    }
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return 0;
    std::string reply;
    std::thread reader([&] {
        char buffer[65536];
        for (;;) {
            const ssize_t n = recv(pair[1], buffer, sizeof buffer, 0);
            if (n <= 0) break;
            reply.append(buffer, static_cast<size_t>(n));
        }
    });
    std::thread writer([&] {
        size_t sent = 0;
        while (sent < size) {
            const ssize_t n = send(pair[1], data + sent, size - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<size_t>(n);
        }
        shutdown(pair[1], SHUT_WR);
    });
    f.server->worker(0).serveConnection(pair[0], "");
    writer.join();
    reader.join();
    close(pair[1]);

    const std::string request(reinterpret_cast<const char*>(data), size);
    const bool upgraded = reply.rfind("HTTP/1.1 101 ", 0) == 0;
    if (rawSize > 0 && rawData[0] == 0x01) FUZZ_CHECK(upgraded);
    if (!upgraded && !reply.empty() && request.find("FAKEWEBSOCKET") == std::string::npos)
        FUZZ_CHECK(reply.rfind("HTTP/1.0 ", 0) == 0);
    const std::string jsonHead =
        "HTTP/1.0 200 OK\r\nContent-Type: application/json\r\nAccess-Control-Allow-Origin: *\r\n\r\n{ ";
    if (reply.rfind(jsonHead, 0) == 0)
        FUZZ_CHECK(reply.size() >= jsonHead.size() + 1 && reply.compare(reply.size() - 2, 2, " }") == 0);
    const std::string streamHead =
        "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\nAccess-Control-Allow-Origin: *\r\n\r\n";
    if (reply.rfind(streamHead, 0) == 0) FUZZ_CHECK(wholeRecords(reply.substr(streamHead.size())));
    emptyFolder(f.folder);
    return 0;
}
