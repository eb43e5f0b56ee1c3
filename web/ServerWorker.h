// One of the web server's ten workers: serves one connection at a time. It
// reads the request (head and body within one deadline), routes the target
// (or a message of a WebSocket) through one ordered table and answers with
// the reply writers: status pages, buffered replies and WebSocket frames.
// Between its messages an open WebSocket goes back to the accept thread,
// which hands it over again when the next message arrives. Every buffer is
// the worker's own, allocated once.
#pragma once

#include <semaphore.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include <sys/types.h>

#include "core/VN_Thread.h"

namespace velorin {

class HttpServer;
class Model;

// The target of a request once a reverse proxy's "/velorin" prefix is cut
// (where it is a whole path segment); target ends in a NUL.
char* stripProxyPrefix(char* target);
// True when the start of a request (NUL-terminated) is a parameter request
// ("/json", "/update") whose target has arrived whole; writes into text.
bool isPacedRequest(char* text);

class ServerWorker : public VN_Thread {
public:
    static constexpr int kRequestSize = 32768;
    static constexpr int kOutputSize = 526336;
    static constexpr int kHeaderRoom = 18;
    static constexpr int kFlushLimit = 524288;
    static constexpr int kFragmentSize = 24576;
    static constexpr int kTextSize = 65664;
    static constexpr int kAddressSize = 16;
    // The widget stream: argument slots of one command (the word and its
    // decimal arguments), and the words after which a reply is sent on as a
    // frame of its own.
    static constexpr int kArguments = 2049;
    static constexpr size_t kStreamFlushWords = 131072;

    ServerWorker();
    ~ServerWorker() override;

    // Shuts the client socket down (its owner closes it) and posts the
    // semaphore.
    void wake() override;
    void onJoined() override;

    void attach(HttpServer* owner, int index);

    // Serves one connection and closes it, or gives it back to the accept
    // thread as an open WebSocket (on a server with a port). refused is the
    // client's address when the allow-list rejected it, else empty.
    void serveConnection(int fd, const char* refused);

    // The page a client the allow-list refuses gets, with its address;
    // written NUL-terminated into out, its length.
    static size_t refusalPage(char* out, size_t capacity, const char* address);

    // ---- hand-over from the accept thread ----
    enum HandOver : uint8_t {
        kNewConnection = 0,
        kOpenWebSocket = 1,
        kOpenPseudoWebSocket = 2,
    };
    std::atomic<uint8_t> busy{0};
    sem_t semaphore;
    std::atomic<int> clientSocket{-1};
    char refusedAddress[kAddressSize] = {};
    uint8_t handedKind = kNewConnection;
    bool handedPaced = false;  // the pacing wait was spent before the hand-over
    uint32_t handedAddress = 0;
    // An open WebSocket given back between messages (-1: none), and its kind.
    std::atomic<int> returnedFd{-1};
    uint8_t returnedKind = kOpenWebSocket;

private:
    using Handler = void (ServerWorker::*)(char* rest);
    struct Route {
        const char* prefix;
        bool exact;
        Handler handler;
    };
    static const Route kRoutes[];

    void run();

    // ---- request ----
    enum class ReadEnd { HeaderEnd, Full, Closed, TimedOut, Stopped };
    ReadEnd readRequest(int* length);
    void serveRequest();
    bool upgradeWebSocket(char* rest);
    void runMessages(bool resumed);
    // Serves the next message of an open WebSocket given back earlier.
    void resumeMessages(int fd, uint8_t kind);
    // Gives the open WebSocket back to the accept thread.
    void park();
    void route(char* target);
    // One recv that waits no later than the deadline; -1 with EAGAIN when
    // it passed.
    ssize_t receiveWithin(void* into, size_t count);
    bool receiveExactly(void* into, size_t count);
    // After a reply that left the request unread: reads what the client
    // still sends for a little while, so that closing does not reset the
    // connection before the client has read the reply.
    void drainUnread();
    void closeConnection();

    // ---- routes ----
    void routeNoWebSocket(char* rest);
    void routeDownload(char* rest);
    void routeUpload(char* rest);
    void routeObjectsJs(char* rest);
    void routeUpdate(char* rest);
    void routeJson(char* rest);
    void routeStatic(char* rest);

    // ---- sessions and the parameter requests ----
    int parseSessionId(char** cursor);
    void handleParameterRequest(char* text, int mode);
    void handleJson(char* text, int view, Model* model);
    // The steps of handleJson's reply: an error item, an unknown key's
    // item, one parameter's entry, and the end of an id's object (false
    // when the request has ended).
    struct JsonScan;
    void sendJsonError(JsonScan& scan, const char* code);
    void sendUnknownKey(JsonScan& scan, const char* key);
    void writeJsonEntry(JsonScan& scan, int id, const char* valueText);
    bool processJsonId(JsonScan& scan, char** at);
    bool serveStaticFile(const char* name, const char* contentType);
    // ---- the binary widget stream ----
    void processWidgetCommands(Model* model, char* text, int view, bool firstSegment);
    void executeWidgetCommand(Model* model, int lastArgument, int view);
    void sendStreamFrame(bool final);
    // ---- presets to and from the browser ----
    void handleUpload(char* rest);
    void handlePresetDownload(Model* model, char* name);
    // Receives into buffer until it holds count bytes, starting with the
    // body bytes that came with the header; the bytes stored.
    size_t receiveBody(char* buffer, size_t count);
    // An upload's body after its Content-Length check (large: media and
    // update uploads), NUL-terminated, with its length in received; null
    // after the error reply when it can't be had.
    std::unique_ptr<char[]> receiveUpload(const char* headerStart, const char* headerEnd, bool large,
                                          size_t& received);
    void writeObjectsJs(char* text);

    // ---- reply writers ----
    long sendRaw(const void* data, size_t length);
    long sendText(const char* text);
    long sendWebSocketFrame(uint8_t* data, size_t length, bool final, uint16_t status);
    void sendError(int code, const char* reason, const char* text);
    // Text replies gather in the output buffer: sendBuffered sends what it
    // holds (a non-final text frame on a WebSocket) when the next text would
    // not fit, flushFinal sends the rest as the final part.
    void sendBuffered(const char* text, size_t length);
    void flushFinal();
    void sendPendingText(bool final);
    void resetOutput();
    // Routes that answer in plain HTTP bytes refuse a WebSocket.
    bool refuseOnWebSocket();

    HttpServer* owner_ = nullptr;
    int index_ = -1;
    int socket_ = -1;
    std::unique_ptr<char[]> request_;    // kRequestSize + 1
    std::unique_ptr<uint8_t[]> output_;  // kOutputSize
    std::unique_ptr<char[]> fragment_;   // kFragmentSize + 1
    std::unique_ptr<char[]> text_;       // kTextSize
    // Bytes that came after the header of an upgraded request: the start of
    // its first messages.
    std::unique_ptr<uint8_t[]> carry_;           // kRequestSize
    std::unique_ptr<int32_t[]> arguments_;       // kArguments
    std::unique_ptr<uint16_t[]> argumentWords_;  // kArguments
    size_t streamWords_ = 0;                     // words of the widget stream in output_
    size_t carryStart_ = 0;
    size_t carryCount_ = 0;
    size_t writePosition_ = kHeaderRoom;
    uint8_t continuation_ = 0;
    const char* body_ = nullptr;
    int bodyCount_ = 0;
    uint8_t webSocket_ = 0;
    uint8_t pseudoWebSocket_ = 0;
    // HEAD: the reply's head is sent, its body dropped; headEnd_ counts the
    // bytes of the blank line that ends the head seen so far (4: ended).
    bool headOnly_ = false;
    uint8_t headEnd_ = 0;
    // Bytes sent of the current plain HTTP reply (one status line each).
    size_t replyBytes_ = 0;
    bool paced_ = false;
    int64_t deadlineMs_ = 0;
    int32_t requestedInstance_ = -1;
    int32_t usedInstance_ = -1;

    friend class HttpServer;
};

}  // namespace velorin
