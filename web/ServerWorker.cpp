#include "web/ServerWorker.h"

#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/EditionMarkers.h"
#include "web/HttpServer.h"
#include "web/ModelLock.h"
#include "web/StaticFiles.h"
#include "web/WebSocketFrames.h"

namespace velorin {

namespace {

constexpr const char* kRefusalHead =
    "HTTP/1.0 403 FORBIDDEN\r\nContent-Type: text/html; charset=UTF-8\r\n"
    "Cache-Control: no-cache, no-store, must-revalidate\r\nPragma: no-cache\r\nExpires: 0\r\n\r\n"
    "<HTML><TITLE>Error</TITLE><BODY><H1>Access denied.</H1>Your IP address is not whitelisted. Please add "
    "your "
    "IP address using the following format (comma or space separated for multiple entries):<BR/><BR/>"
    "<TT>127.0.0.1</TT> Only from localhost<BR/><TT>192.168.100.127</TT> A specific address<BR/>"
    "<TT>172.22.16.0/24</TT> Subnet(anything that starts with 172.22.16.)<BR/><TT>172.22.16/24</TT> "
    "Alternative "
    "notation<BR/><TT>172.22.16.*</TT> Alternative notation<BR/><TT>127.0.0.1 192.168/16 198.51.100.11</TT> "
    "Example of a complete whitelist.<BR/><BR/>127.0.0.1 is always whitelisted, regardless of the settings "
    "here.<BR/><BR/><b>Your IP address is: ";
constexpr const char* kRefusalTail = "</b><BR/></BODY></HTML>\r\n\r\n";

void setTimeout(int fd, int option, int32_t ms)
{
    timeval limit{};
    limit.tv_sec = ms / 1000;
    limit.tv_usec = (ms % 1000) * 1000;
    setsockopt(fd, SOL_SOCKET, option, &limit, sizeof limit);
}

int64_t monotonicMs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool startsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Where the header ends in buffer[from, length): the byte after "\r\n\r\n" or
// after two CR bytes in a row; null when it has not ended.
const char* findHeaderEnd(const char* buffer, int from, int length)
{
    for (int i = from < 0 ? 0 : from; i + 1 < length; ++i) {
        if (buffer[i] != '\r') continue;
        if (buffer[i + 1] == '\r') return buffer + i + 2;
        if (i + 3 < length && buffer[i + 1] == '\n' && buffer[i + 2] == '\r' && buffer[i + 3] == '\n')
            return buffer + i + 4;
    }
    return nullptr;
}

}  // namespace

char* stripProxyPrefix(char* target)
{
    // A reverse proxy may put any prefix before "/velorin": it is cut only
    // where "/velorin" is a whole path segment, so that a name that merely
    // starts with it (a preset "velorin-night.vnx") stays as it is.
    for (char* at = std::strstr(target, "/velorin"); at != nullptr; at = std::strstr(at + 1, "/velorin")) {
        const char next = at[8];
        if (next == '/') return at + 8;
        if (next == 0) {
            // The bare prefix is the start page.
            at[7] = '/';
            return at + 7;
        }
    }
    return target;
}

bool isPacedRequest(char* text)
{
    char* target = nullptr;
    if (strncasecmp(text, "get", 3) == 0 && isBlank(text[3]))
        target = text + 4;
    else if (strncasecmp(text, "post", 4) == 0 && isBlank(text[4]))
        target = text + 5;
    else if (strncasecmp(text, "head", 4) == 0 && isBlank(text[4]))
        target = text + 5;
    if (target == nullptr) return false;
    while (isBlank(*target)) ++target;
    char* end = target;
    while (*end != 0 && *end != '\t' && *end != '\n' && *end != '\r' && *end != ' ') ++end;
    if (*end == 0) return false;  // the target has not arrived whole
    *end = 0;
    target = stripProxyPrefix(target);
    return startsWith(target, "/json") || startsWith(target, "/update");
}

size_t ServerWorker::refusalPage(char* out, size_t capacity, const char* address)
{
    const int n = snprintf(out, capacity, "%s%s%s", kRefusalHead, address, kRefusalTail);
    if (n < 0) return 0;
    return static_cast<size_t>(n) < capacity ? static_cast<size_t>(n) : capacity - 1;
}

const ServerWorker::Route ServerWorker::kRoutes[] = {
    {"/websocket", true, &ServerWorker::routeNoWebSocket},
    {"/download", false, &ServerWorker::routeDownload},
    {"/upload", false, &ServerWorker::routeUpload},
    {"/objects.js", false, &ServerWorker::routeObjectsJs},
    {"/update", false, &ServerWorker::routeUpdate},
    {"/json", false, &ServerWorker::routeJson},
    {"/", false, &ServerWorker::routeStatic},
};

ServerWorker::ServerWorker()
    : VN_Thread(1, "Server worker", nullptr, false, true, true)
    , request_(new char[kRequestSize + 1])
    , output_(new uint8_t[kOutputSize])
    , fragment_(new char[kFragmentSize + 1])
    , text_(new char[kTextSize])
    , carry_(new uint8_t[kRequestSize])
    , arguments_(new int32_t[kArguments]())
    , argumentWords_(new uint16_t[kArguments]())
{
    body = [this] { run(); };
    request_[0] = 0;
    fragment_[0] = 0;
    text_[0] = 0;
    sem_init(&semaphore, 0, 0);
}

ServerWorker::~ServerWorker()
{
    if (handle.load() != 0) stop();
    sem_destroy(&semaphore);
}

void ServerWorker::attach(HttpServer* owner, int index)
{
    owner_ = owner;
    index_ = index;
}

void ServerWorker::wake()
{
    const int fd = clientSocket.load();
    if (fd >= 0) shutdown(fd, SHUT_RDWR);
    sem_post(&semaphore);
}

void ServerWorker::onJoined()
{
    VN_Thread::onJoined();
}

void ServerWorker::run()
{
    // The semaphore and the busy flag are not cleared here: the accept thread
    // may have handed a connection over before this thread first ran.
    while (!stopRequested.load()) {
        if (sem_wait(&semaphore) == -1) {
            if (errno != EINTR) fprintf(stderr, "sem_wait returned -1, errno = %d\n", errno);
            continue;
        }
        resetOutput();
        if (stopRequested.load()) break;
        const int fd = clientSocket.load();
        paced_ = handedPaced;
        if (fd >= 0) {
            if (handedKind == kNewConnection)
                serveConnection(fd, refusedAddress);
            else
                resumeMessages(fd, handedKind);
        }
        paced_ = false;
        busy = 0;
        if (owner_ != nullptr) owner_->signalAcceptLoop();
    }
    busy = 0;
}

void ServerWorker::resetOutput()
{
    writePosition_ = kHeaderRoom;
    continuation_ = 0;
}

void ServerWorker::serveConnection(int fd, const char* refused)
{
    socket_ = fd;
    clientSocket = fd;
    webSocket_ = 0;
    pseudoWebSocket_ = 0;
    headOnly_ = false;
    replyBytes_ = 0;
    resetOutput();
    const WebServerLimits& limits = owner_->limits();
    // One deadline for the whole request, head and body.
    deadlineMs_ = monotonicMs() + limits.requestTimeoutMs;
    setTimeout(fd, SO_SNDTIMEO, limits.requestTimeoutMs);

    int length = 0;
    const ReadEnd end = readRequest(&length);
    if (refused != nullptr && refused[0] != 0) {
        sendText(kRefusalHead);
        sendText(refused);
        sendText(kRefusalTail);
    } else if (length < 4) {
        sendError(500, "SERVER ERROR", "500 Server error");
    } else if (end == ReadEnd::TimedOut) {
        // A client that stopped sending before its header ended.
        sendError(408, "REQUEST TIMEOUT", "408 Request timeout");
    } else if (end == ReadEnd::Full) {
        sendError(431, "REQUEST HEADER FIELDS TOO LARGE", "431 Request header too large");
        drainUnread();
    } else if (end != ReadEnd::Stopped) {
        serveRequest();
    }
    closeConnection();
}

void ServerWorker::drainUnread()
{
    shutdown(socket_, SHUT_WR);
    deadlineMs_ = monotonicMs() + 200;
    char* scratch = request_.get();
    for (int i = 0; i < 64 && receiveWithin(scratch, kRequestSize) > 0; ++i) {}
}

void ServerWorker::resumeMessages(int fd, uint8_t kind)
{
    socket_ = fd;
    clientSocket = fd;
    webSocket_ = kind == kOpenWebSocket ? 1 : 0;
    pseudoWebSocket_ = kind == kOpenPseudoWebSocket ? 1 : 0;
    headOnly_ = false;
    carryStart_ = 0;
    carryCount_ = 0;
    resetOutput();
    setTimeout(fd, SO_SNDTIMEO, owner_->limits().requestTimeoutMs);
    runMessages(true);
    closeConnection();
}

void ServerWorker::park()
{
    returnedKind = webSocket_ != 0 ? kOpenWebSocket : kOpenPseudoWebSocket;
    const int fd = socket_;
    clientSocket = -1;
    socket_ = -1;
    returnedFd.store(fd);
}

ssize_t ServerWorker::receiveWithin(void* into, size_t count)
{
    for (;;) {
        if (stopRequested.load()) return 0;
        const int64_t left = deadlineMs_ - monotonicMs();
        if (left <= 0) {
            errno = EAGAIN;
            return -1;
        }
        pollfd one{socket_, POLLIN, 0};
        const int ready = poll(&one, 1, left < 250 ? static_cast<int>(left) : 250);
        if (ready < 0 && errno != EINTR) return -1;
        if (ready <= 0) continue;
        const ssize_t n = recv(socket_, into, count, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
        return n;
    }
}

void ServerWorker::closeConnection()
{
    if (socket_ >= 0) {
        clientSocket = -1;
        shutdown(socket_, SHUT_RD);
        close(socket_);
        socket_ = -1;
    }
}

ServerWorker::ReadEnd ServerWorker::readRequest(int* lengthOut)
{
    body_ = nullptr;
    bodyCount_ = 0;
    char* buffer = request_.get();
    int length = 0;
    buffer[0] = 0;
    for (;;) {
        if (stopRequested.load()) {
            *lengthOut = length;
            return ReadEnd::Stopped;
        }
        const ssize_t n = receiveWithin(buffer + length, static_cast<size_t>(kRequestSize - length));
        if (n <= 0) {
            *lengthOut = length;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return ReadEnd::TimedOut;
            return ReadEnd::Closed;
        }
        const int previous = length;
        length += static_cast<int>(n);
        buffer[length] = 0;
        const char* end = findHeaderEnd(buffer, previous - 4, length);
        if (end != nullptr) {
            body_ = end;
            bodyCount_ = static_cast<int>(buffer + length - end);
            *lengthOut = length;
            return ReadEnd::HeaderEnd;
        }
        if (length >= kRequestSize - 1) {
            *lengthOut = length;
            return ReadEnd::Full;
        }
    }
}

void ServerWorker::serveRequest()
{
    char* buffer = request_.get();
    const char* method = buffer;
    char* target = nullptr;
    if (strncasecmp(method, "get", 3) == 0 && isBlank(method[3])) {
        target = buffer + 4;
    } else if (strncasecmp(method, "head", 4) == 0 && isBlank(method[4])) {
        // Answered as GET, without the body.
        target = buffer + 5;
        headOnly_ = true;
        headEnd_ = 0;
    } else if (strncasecmp(method, "post", 4) == 0 && isBlank(method[4])) {
        target = buffer + 5;
    } else if (strncasecmp(method, "options", 7) == 0 && isBlank(method[7])) {
        fputs("Received OPTIONS request, this should only happen when running the web client in development "
              "mode\n",
              stderr);
        sendText("HTTP/1.0 204 No Content\r\nAccess-Control-Allow-Origin: *\r\n\r\nAllow: GET, POST\r\n");
        return;
    } else {
        fputs("Received data that wasn't get or post\n", stderr);
        return;
    }
    while (isBlank(*target)) ++target;
    char* end = target;
    while (*end != 0 && *end != '\t' && *end != '\n' && *end != '\r' && *end != ' ') ++end;
    // Only the target itself is searched for a proxy's prefix, never the
    // header lines after it.
    const char saved = *end;
    *end = 0;
    target = stripProxyPrefix(target);
    *end = saved;
    pseudoWebSocket_ = !headOnly_ && startsWith(target, "FAKEWEBSOCKET") ? 1 : 0;
    if (!owner_->limits().webSockets) {
        pseudoWebSocket_ = 0;
        if (startsWith(target, "/websocket")) {
            routeNoWebSocket(target);
            return;
        }
    }
    webSocket_ = owner_->limits().webSockets && !headOnly_ && upgradeWebSocket(end) ? 1 : 0;
    *end = 0;
    carryStart_ = 0;
    carryCount_ = 0;
    if ((webSocket_ != 0 || pseudoWebSocket_ != 0) && body_ != nullptr && bodyCount_ > 0) {
        carryCount_ = static_cast<size_t>(bodyCount_);
        std::memcpy(carry_.get(), body_, carryCount_);
    }
    if (webSocket_ == 0 && pseudoWebSocket_ == 0) {
        route(target);
        return;
    }
    runMessages(false);
}

bool ServerWorker::upgradeWebSocket(char* rest)
{
    char* header = strcasestr(rest, "Sec-WebSocket-Key");
    if (header == nullptr) return false;
    char* key = header + std::strlen("Sec-WebSocket-Key");
    while (*key == ' ' || *key == '\t' || *key == ':') ++key;
    if (*key == 0 || *key == '\r' || *key == '\n') return false;
    char* keyEnd = key;
    while (*keyEnd != 0 && *keyEnd != '\t' && *keyEnd != '\n' && *keyEnd != '\r' && *keyEnd != ' ') ++keyEnd;
    *keyEnd = 0;
    char accept[64];
    if (webSocketAccept(key, accept, sizeof accept) == 0) return false;
    sendText("HTTP/1.1 101 Web Socket Protocol Handshake\r\nContent-Type: application/json\r\n"
             "Access-Control-Allow-Origin: *\r\nUpgrade: websocket\r\nConnection: "
             "Upgrade\r\nSec-WebSocket-Accept: ");
    sendText(accept);
    sendText("\r\n\r\n");
    return true;
}

bool ServerWorker::receiveExactly(void* into, size_t count)
{
    uint8_t* p = static_cast<uint8_t*>(into);
    if (carryCount_ > 0) {
        const size_t n = count < carryCount_ ? count : carryCount_;
        std::memcpy(p, carry_.get() + carryStart_, n);
        carryStart_ += n;
        carryCount_ -= n;
        p += n;
        count -= n;
    }
    while (count > 0) {
        const ssize_t n = receiveWithin(p, count);
        if (n <= 0) return false;
        p += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

void ServerWorker::runMessages(bool resumed)
{
    static const uint8_t kCloseFrame[2] = {0x88, 0x00};
    const WebServerLimits& limits = owner_->limits();
    uint8_t* const buffer = reinterpret_cast<uint8_t*>(request_.get());
    // A connection given back earlier came because its next message
    // arrived; after that message (or at once after the handshake) it goes
    // back while no more of it is at hand.
    bool serveOne = resumed;
    while (!stopRequested.load()) {
        if (!serveOne && carryCount_ == 0 && owner_->parksConnections()) {
            park();
            return;
        }
        serveOne = false;
        resetOutput();
        replyBytes_ = 0;
        // Between messages a connection may be idle for its message time;
        // once a message has started, it must arrive whole within the
        // request time.
        deadlineMs_ = monotonicMs() + (resumed ? limits.requestTimeoutMs : limits.messageTimeoutMs);
        uint8_t head[2];
        if (!receiveExactly(head, 2)) {
            sendRaw(kCloseFrame, 2);
            return;
        }
        deadlineMs_ = monotonicMs() + limits.requestTimeoutMs;
        if (pseudoWebSocket_ != 0 && webSocket_ == 0) {
            uint8_t rest[12];
            if (!receiveExactly(rest, sizeof rest)) {
                sendRaw(kCloseFrame, 2);
                return;
            }
            char* text = request_.get();
            for (int i = 0; i < 8; ++i)
                text[i] = static_cast<char>((head[1] & 0x80) != 0 ? rest[4 + i] ^ rest[i % 4] : rest[4 + i]);
            text[8] = 0;
            route(text);
            continue;
        }
        // No extension is ever negotiated, so a frame with a reserved bit
        // set fails the connection.
        if ((head[0] & 0x70) != 0) {
            sendRaw(kCloseFrame, 2);
            return;
        }
        const bool final = (head[0] & 0x80) != 0;
        const bool masked = (head[1] & 0x80) != 0;
        const uint8_t opcode = head[0] & 0x0F;
        if (!final) sendError(500, "SERVER ERROR", "500 Split messages are unsupported");
        if (!masked) {
            // A client must mask its frames; without a mask the length and
            // payload cannot be told apart from the next frame.
            sendError(500, "SERVER ERROR", "500 Invalid mask in real websocket");
            return;
        }
        uint64_t length = head[1] & 0x7F;
        size_t headerSize = 2;
        if (length == 126 || length == 127) {
            uint8_t extended[8];
            const size_t n = length == 126 ? 2 : 8;
            if (!receiveExactly(extended, n)) {
                sendRaw(kCloseFrame, 2);
                return;
            }
            length = 0;
            for (size_t i = 0; i < n; ++i) length = (length << 8) | extended[i];
            headerSize += n;
            // The most significant bit of a 64-bit length must be 0.
            if (n == 8 && (extended[0] & 0x80) != 0) {
                sendRaw(kCloseFrame, 2);
                return;
            }
        }
        uint8_t mask[4];
        if (!receiveExactly(mask, 4)) {
            sendRaw(kCloseFrame, 2);
            return;
        }
        headerSize += 4;
        // Compared without adding to the length, which may be near 2^64.
        if (length > static_cast<uint64_t>(kRequestSize) - headerSize) {
            sendRaw(kCloseFrame, 2);
            return;
        }
        if (!receiveExactly(buffer, static_cast<size_t>(length))) {
            sendRaw(kCloseFrame, 2);
            return;
        }
        buffer[length] = 0;
        for (uint64_t i = 0; i < length; ++i) buffer[i] ^= mask[i % 4];
        if (opcode == kOpText || opcode == kOpBinary) {
            route(request_.get());
        } else if (opcode == kOpClose || opcode == kOpPing) {
            if (length > 125) {
                sendRaw(kCloseFrame, 2);
                return;
            }
            uint8_t* reply = output_.get() + kHeaderRoom;
            reply[0] = opcode == kOpClose ? head[0] : static_cast<uint8_t>((head[0] & 0xF0) | kOpPong);
            reply[1] = static_cast<uint8_t>(length);
            std::memcpy(reply + 2, buffer, static_cast<size_t>(length));
            sendRaw(reply, static_cast<size_t>(length) + 2);
            if (opcode == kOpClose) return;
        } else if (opcode == kOpPong) {
            // ignored
        } else {
            sendRaw(kCloseFrame, 2);
            return;
        }
    }
}

namespace {

std::atomic<uint64_t> servingCpuNanoseconds{0};

uint64_t threadCpuNanoseconds()
{
    timespec t{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) != 0) return 0;
    return static_cast<uint64_t>(t.tv_sec) * 1000000000ull + static_cast<uint64_t>(t.tv_nsec);
}

}  // namespace

uint64_t webServingCpuNanoseconds()
{
    return servingCpuNanoseconds.load(std::memory_order_relaxed);
}

void ServerWorker::route(char* target)
{
    const uint64_t started = threadCpuNanoseconds();
    bool routed = false;
    for (const Route& r : kRoutes) {
        const size_t n = std::strlen(r.prefix);
        if (r.exact ? std::strcmp(target, r.prefix) == 0 : std::strncmp(target, r.prefix, n) == 0) {
            (this->*r.handler)(target + n);
            routed = true;
            break;
        }
    }
    if (!routed) fputs("Received invalid URL\n", stderr);
    const uint64_t ended = threadCpuNanoseconds();
    if (ended > started) servingCpuNanoseconds.fetch_add(ended - started, std::memory_order_relaxed);
}

bool ServerWorker::refuseOnWebSocket()
{
    if (webSocket_ == 0) return false;
    sendError(400, "BAD REQUEST", "400 This request is not served on a WebSocket");
    return true;
}

void ServerWorker::routeNoWebSocket(char*)
{
    sendText("HTTP/1.0 500 NO WEBSOCKETS\r\n\r\n");
}

void ServerWorker::routeDownload(char* rest)
{
    if (refuseOnWebSocket()) return;
    char* cursor = rest;
    parseSessionId(&cursor);
    if (!startsWith(cursor, "/preset")) {
        sendError(501, "INTERNAL SERVER ERROR", "Bad download request");
        return;
    }
    ModelLock lock(owner_->instance());
    handlePresetDownload(lock.model(), cursor + 7);
}

void ServerWorker::routeUpload(char* rest)
{
    if (refuseOnWebSocket()) return;
    handleUpload(rest);
}

void ServerWorker::routeObjectsJs(char* rest)
{
    if (refuseOnWebSocket()) return;
    writeObjectsJs(rest);
}

void ServerWorker::routeUpdate(char* rest)
{
    handleParameterRequest(rest, 1);
}

void ServerWorker::routeJson(char* rest)
{
    handleParameterRequest(rest, 0);
}

void ServerWorker::routeStatic(char* rest)
{
    if (refuseOnWebSocket()) return;
    const char* name = rest;
    const char* type = contentTypeOf(name);
    if (type == nullptr) {
        if (std::strchr(name, '.') != nullptr) {
            sendError(403, "FORBIDDEN", "No access to this URL!");
            return;
        }
        name = "index.html";
        type = "";
    }
    if (!isSafeStaticName(name)) {
        sendError(403, "FORBIDDEN", "No access to this URL!");
        return;
    }
    if (!serveStaticFile(name, type))
        sendError(404, "NOT FOUND", "Requested file not found inside Quandor Velorin binary!");
}

// ---- reply writers ----

long ServerWorker::sendRaw(const void* data, size_t length)
{
    if (socket_ < 0) return -1;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (webSocket_ == 0) replyBytes_ += length;
    if (headOnly_) {
        // Only the head goes out: up to and with the blank line after it.
        static const char kBlankLine[4] = {'\r', '\n', '\r', '\n'};
        size_t kept = 0;
        while (kept < length && headEnd_ < 4) {
            const char c = static_cast<char>(p[kept++]);
            headEnd_ = c == kBlankLine[headEnd_] ? static_cast<uint8_t>(headEnd_ + 1) : c == '\r' ? 1 : 0;
        }
        length = kept;
        if (length == 0) return 0;
    }
    size_t sent = 0;
    while (sent < length) {
        const ssize_t n = send(socket_, p + sent, length - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            return sent > 0 ? static_cast<long>(sent) : -1;
        }
        sent += static_cast<size_t>(n);
    }
    return static_cast<long>(sent);
}

long ServerWorker::sendText(const char* text)
{
    return sendRaw(text, std::strlen(text));
}

long ServerWorker::sendWebSocketFrame(uint8_t* data, size_t length, bool final, uint16_t status)
{
    if (webSocket_ == 0) return sendRaw(data, length);
    if (continuation_ == 0) {
        data -= 2;
        data[0] = static_cast<uint8_t>(status >> 8);
        data[1] = static_cast<uint8_t>(status);
        length += 2;
    }
    const size_t headerSize = frameHeaderSize(length);
    uint8_t* frame = data - headerSize;
    writeFrameHeader(frame, final, continuation_ == 0 ? kOpBinary : kOpContinuation, length);
    continuation_ = final ? 0 : 1;
    return sendRaw(frame, headerSize + length);
}

void ServerWorker::sendError(int code, const char* reason, const char* text)
{
    if (webSocket_ == 0) {
        // A reply that has begun keeps its one status line.
        if (replyBytes_ > 0) return;
        char head[160];
        snprintf(head, sizeof head, "HTTP/1.0 %d %s\r\n", code, reason);
        sendText(head);
        sendText("Content-Type: text/html\r\nAccess-Control-Allow-Origin: *\r\n\r\n");
        sendText(text);
        return;
    }
    uint8_t* data = output_.get() + kHeaderRoom;
    size_t length = std::strlen(text);
    const size_t room = kOutputSize - kHeaderRoom - 1;
    if (length > room) length = room;
    std::memcpy(data, text, length);
    data[length] = 0;
    // A text of odd length carries its NUL.
    const size_t payload = (length + 1) & ~static_cast<size_t>(1);
    continuation_ = 0;
    sendWebSocketFrame(data, payload, true, static_cast<uint16_t>(code));
    resetOutput();
}

void ServerWorker::sendPendingText(bool final)
{
    if (writePosition_ > kHeaderRoom) {
        uint8_t* data = output_.get() + kHeaderRoom;
        const size_t payload = writePosition_ - kHeaderRoom;
        if (webSocket_ != 0) {
            const size_t headerSize = frameHeaderSize(payload);
            writeFrameHeader(data - headerSize, final, continuation_ == 0 ? kOpText : kOpContinuation,
                             payload);
            sendRaw(data - headerSize, headerSize + payload);
        } else {
            sendRaw(data, payload);
        }
        continuation_ = final ? 0 : 1;
    } else if (final) {
        continuation_ = 0;
    }
    writePosition_ = kHeaderRoom;
}

void ServerWorker::sendBuffered(const char* text, size_t length)
{
    if (writePosition_ > kHeaderRoom && writePosition_ + length >= kFlushLimit) sendPendingText(false);
    const size_t room = kFlushLimit - writePosition_;
    if (length > room) length = room;
    std::memcpy(output_.get() + writePosition_, text, length);
    writePosition_ += length;
}

void ServerWorker::flushFinal()
{
    sendPendingText(true);
}

// ---- static files ----

bool ServerWorker::serveStaticFile(const char* requested, const char* contentType)
{
    char name[128];
    snprintf(name, sizeof name, "%s", requested);
    if (wixEdition && std::strcmp(name, "css/styles.css") == 0)
        snprintf(name, sizeof name, "css/styles_wix.css");
    char head[320];
    if (owner_->hasWebFolder()) {
        const int fd = openBelowFolder(owner_->webFolder(), name);
        if (fd >= 0) {
            snprintf(head, sizeof head,
                     "HTTP/1.0 200 OK\r\nContent-Type: %s\r\nCache-Control: hmax-age=3600\r\n\r\n",
                     contentType);
            sendText(head);
            char piece[1024];
            for (;;) {
                const ssize_t n = read(fd, piece, sizeof piece);
                if (n <= 0 || sendRaw(piece, static_cast<size_t>(n)) < 0) break;
            }
            close(fd);
            return true;
        }
    }
    const StaticFileEntry* entry = findStaticFile(name);
    if (entry == nullptr) return false;
    snprintf(head, sizeof head,
             "HTTP/1.0 200 OK\r\nContent-Type: %s\r\nCache-Control: hmax-age=3600\r\nContent-Encoding: "
             "gzip\r\n\r\n",
             contentType);
    sendText(head);
    sendRaw(staticFileData() + entry->offset, entry->size);
    return true;
}

}  // namespace velorin
