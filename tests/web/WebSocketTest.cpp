// WebSocket upgrade, frames, ping, pong and close on the running program,
// and the pseudo-WebSocket mode.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/web/WebTestSupport.h"
#include "web/WebSocketFrames.h"

namespace velorin {
namespace {

using namespace web_test;

const std::string kSampleKey = "dGhlIHNhbXBsZSBub25jZQ==";
const std::string kSampleAccept = "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=";
const std::string kUpgradeReply = "HTTP/1.1 101 Web Socket Protocol Handshake\r\nContent-Type: "
                                  "application/json\r\nAccess-Control-Allow-Origin: "
                                  "*\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " +
                                  kSampleAccept + "\r\n\r\n";

std::string upgradeRequest(const std::string& keyLine = "Sec-WebSocket-Key: " + kSampleKey + "\r\n",
                           const std::string& target = "/websocket/")
{
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n" +
           keyLine + "Sec-WebSocket-Version: 13\r\n\r\n";
}

// A client frame: masked unless told otherwise, with the shortest length form
// (or the 64-bit form when asked for).
std::string clientFrame(uint8_t first, const std::string& payload, bool masked = true, bool longForm = false)
{
    static const uint8_t kMask[4] = {0x37, 0xFA, 0x21, 0x3D};
    std::string f(1, static_cast<char>(first));
    const uint8_t maskBit = masked ? 0x80 : 0x00;
    const uint64_t n = payload.size();
    if (longForm || n > 0xFFFF) {
        f += static_cast<char>(maskBit | 127);
        for (int i = 7; i >= 0; --i) f += static_cast<char>(n >> (8 * i));
    } else if (n > 125) {
        f += static_cast<char>(maskBit | 126);
        f += static_cast<char>(n >> 8);
        f += static_cast<char>(n);
    } else {
        f += static_cast<char>(maskBit | n);
    }
    if (masked) f.append(reinterpret_cast<const char*>(kMask), 4);
    for (size_t i = 0; i < n; ++i) f += static_cast<char>(masked ? payload[i] ^ kMask[i % 4] : payload[i]);
    return f;
}

// A masked text frame whose 64-bit length says length, followed by
// payloadBytes of its payload.
std::string longLengthFrame(uint64_t length, size_t payloadBytes = 4096)
{
    std::string f("\x81\xFF", 2);
    for (int i = 7; i >= 0; --i) f += static_cast<char>(length >> (8 * i));
    f += std::string("\x37\xFA\x21\x3D", 4);
    return f + std::string(payloadBytes, 'x');
}

// A server frame as it must appear on the wire (never masked).
std::string serverFrame(uint8_t first, const std::string& payload)
{
    uint8_t header[10];
    writeFrameHeader(header, (first & 0x80) != 0, first & 0x0F, payload.size());
    return std::string(reinterpret_cast<const char*>(header), frameHeaderSize(payload.size())) + payload;
}

// The binary error message of a status and text (a text of odd length
// carries its NUL).
std::string errorMessage(uint16_t status, const std::string& text)
{
    std::string payload;
    payload += static_cast<char>(status >> 8);
    payload += static_cast<char>(status);
    payload += text;
    if (text.size() % 2 != 0) payload += '\0';
    return serverFrame(0x82, payload);
}

class Upgraded {
public:
    explicit Upgraded(int port) : fd_(connectFrom(port))
    {
        sendAll(fd_, upgradeRequest());
        handshake = readExactly(fd_, kUpgradeReply.size());
    }
    ~Upgraded() { close(fd_); }
    int fd() const { return fd_; }
    // Sends a frame and reads exactly the reply's size.
    std::string exchange(const std::string& frame, size_t replySize)
    {
        sendAll(fd_, frame);
        return readExactly(fd_, replySize);
    }
    std::string handshake;

private:
    int fd_;
};

TEST(WebSocketFrames, TheSampleKeyOfTheStandardGivesItsAcceptValue)
{
    char accept[64];
    ASSERT_EQ(webSocketAccept(kSampleKey.c_str(), accept, sizeof accept), kSampleAccept.size());
    EXPECT_EQ(std::string(accept), kSampleAccept);
}

TEST(WebSocket, UpgradeAndFramesOnTheRunningProgram)
{
    ServingProgram program;
    ASSERT_TRUE(program.start()) << program.messages();
    const int port = program.port;
    // Audio runs through the program while its clients misbehave.
    const std::string music = waveData(std::string(VELORIN_TEST_DATA) + "/music-b.wav").substr(0, 44100 * 4);
    ASSERT_TRUE(program.feed(music.data(), music.size() / 2));

    struct HandshakeCase {
        const char* what;
        std::string request;
        std::string reply;
    };
    const HandshakeCase handshakes[] = {
        {"key cut at CR LF", upgradeRequest(), kUpgradeReply},
        {"key cut at a blank, header name in any case",
         upgradeRequest("sec-websocket-key:" + kSampleKey + " trailing\r\n"), kUpgradeReply},
        {"nothing after the colon", upgradeRequest("Sec-WebSocket-Key:\r\n", "/websocket"),
         "HTTP/1.0 500 NO WEBSOCKETS\r\n\r\n"},
    };
    for (const HandshakeCase& c : handshakes) {
        const int fd = connectFrom(port);
        sendAll(fd, c.request);
        EXPECT_EQ(readExactly(fd, c.reply.size()), c.reply) << c.what;
        close(fd);
    }

    // Messages on one open connection.
    Upgraded ws(port);
    ASSERT_EQ(ws.handshake, kUpgradeReply);
    const std::string ping = clientFrame(0x89, "ping");
    EXPECT_EQ(ws.exchange(ping, 6), serverFrame(0x8A, "ping"));
    EXPECT_EQ(ws.exchange(clientFrame(0x8A, "pong"), 0), "");  // a pong is ignored
    EXPECT_EQ(ws.exchange(clientFrame(0x81, "/json-1/{}"), 6), serverFrame(0x81, "{  }"));
    const std::string gone = "Session is no longer active. If you are trying to remotely control Quandor "
                             "Velorin, use (fake) session ID "
                             "-1, so /update-1/...";
    const std::string goneReply = errorMessage(409, gone);
    EXPECT_EQ(ws.exchange(clientFrame(0x81, "/json77/{}"), goneReply.size()), goneReply);
    // A reply longer than 125 bytes: one text frame with the 16-bit length.
    const std::string longReply = ws.exchange(clientFrame(0x82, "/json-1/{'3':{},'2':{}}"), 4);
    ASSERT_EQ(longReply.size(), 4u);
    EXPECT_EQ(static_cast<uint8_t>(longReply[0]), 0x81);
    EXPECT_EQ(static_cast<uint8_t>(longReply[1]), 126);
    const size_t length = (static_cast<uint8_t>(longReply[2]) << 8) | static_cast<uint8_t>(longReply[3]);
    const std::string json = readExactly(ws.fd(), length);
    EXPECT_EQ(json.rfind("{ \"3\": { \"enabled\": \"1\"", 0), 0u) << json;
    EXPECT_EQ(json.substr(json.size() - 2), " }");
    // Routes that answer in plain HTTP are refused on a WebSocket.
    const std::string refused = errorMessage(400, "400 This request is not served on a WebSocket");
    EXPECT_EQ(ws.exchange(clientFrame(0x81, "/objects.js"), refused.size()), refused);
    // Close with status 1000: echoed, then the connection ends.
    const std::string close1000 = std::string("\x03\xE8", 2);
    sendAll(ws.fd(), clientFrame(0x88, close1000));
    EXPECT_EQ(readToEnd(ws.fd()), serverFrame(0x88, close1000));

    // Frames that end their connection (and only theirs).
    struct EndingCase {
        const char* what;
        std::string frame;
        std::string reply;
        // Refused from its header alone: the connection ends at once, with
        // the client still sending (no waiting for a payload that never
        // fits).
        bool atOnce = false;
    };
    const EndingCase endings[] = {
        {"unmasked frame", clientFrame(0x81, "/json-1/{}", false),
         errorMessage(500, "500 Invalid mask in real websocket")},
        {"unknown opcode", clientFrame(0x83, "x"), std::string("\x88\x00", 2)},
        {"continuation without a start", clientFrame(0x80, "x"), std::string("\x88\x00", 2)},
        {"longer than the buffer", clientFrame(0x81, std::string(40000, 'a')), std::string("\x88\x00", 2)},
        {"64-bit length beyond everything", longLengthFrame(0x7FFFFFFFFFFFFFFFull),
         std::string("\x88\x00", 2), true},
        {"64-bit length 2^64-1 and 4 MB of it", longLengthFrame(~0ull, 4 << 20), std::string("\x88\x00", 2),
         true},
        {"64-bit length 2^64-14", longLengthFrame(~0ull - 13), std::string("\x88\x00", 2), true},
        {"64-bit length 2^63", longLengthFrame(1ull << 63), std::string("\x88\x00", 2), true},
        // 32,768 bytes of request buffer less the 8 bytes of a 16-bit
        // length header, plus one.
        {"one byte past the buffer", clientFrame(0x81, std::string(32768 - 8 + 1, 'a')),
         std::string("\x88\x00", 2), true},
        {"reserved bit 1", clientFrame(0xC1, "/json-1/{}"), std::string("\x88\x00", 2)},
        {"reserved bit 3", clientFrame(0x91, "/json-1/{}"), std::string("\x88\x00", 2)},
        {"fragmented message", clientFrame(0x01, "/json-1/{}"),
         errorMessage(500, "500 Split messages are unsupported") + serverFrame(0x81, "{  }")},
    };
    for (const EndingCase& c : endings) {
        Upgraded other(port);
        ASSERT_EQ(other.handshake, kUpgradeReply) << c.what;
        sendAll(other.fd(), c.frame);
        if (std::string(c.what) == "fragmented message") {
            EXPECT_EQ(readExactly(other.fd(), c.reply.size()), c.reply) << c.what;
            continue;
        }
        if (c.atOnce) {
            const int64_t sent = nowMs();
            EXPECT_EQ(readToEnd(other.fd()), c.reply) << c.what;
            EXPECT_LT(nowMs() - sent, 1000) << c.what << ": the connection waited for its payload";
            continue;
        }
        shutdown(other.fd(), SHUT_WR);
        EXPECT_EQ(readToEnd(other.fd()), c.reply) << c.what;
    }
    // The server still serves, and the audio is whole.
    EXPECT_EQ(
        request(port, get("/json-1/{}")),
        "HTTP/1.0 200 OK\r\nContent-Type: application/json\r\nAccess-Control-Allow-Origin: *\r\n\r\n{  }");
    ASSERT_TRUE(program.feed(music.data() + music.size() / 2, music.size() - music.size() / 2));
    EXPECT_EQ(program.finish(20000), 0) << program.messages();
    EXPECT_EQ(program.outputSize(), static_cast<off_t>(music.size()));
}

TEST(WebSocket, PseudoWebSocketMessagesAreFourteenBytes)
{
    ServingProgram program;
    ASSERT_TRUE(program.start()) << program.messages();
    const int fd = connectFrom(program.port);
    sendAll(fd, "GET FAKEWEBSOCKET HTTP/1.0\r\n\r\n");
    // Unmasked (bit 7 of the second byte clear): 2 bytes, 4 ignored mask bytes, 8 payload bytes.
    sendAll(fd, std::string("\x81\x08", 2) + std::string(4, '\x55') + "/json-1/");
    EXPECT_EQ(readExactly(fd, 4), "{  }");
    // Masked.
    const uint8_t mask[4] = {1, 2, 3, 4};
    std::string masked = std::string("\x81\x88", 2) + std::string(reinterpret_cast<const char*>(mask), 4);
    const std::string text = "/json-1/";
    for (size_t i = 0; i < text.size(); ++i) masked += static_cast<char>(text[i] ^ mask[i % 4]);
    sendAll(fd, masked);
    EXPECT_EQ(readExactly(fd, 4), "{  }");
    shutdown(fd, SHUT_WR);
    EXPECT_EQ(readToEnd(fd), std::string("\x88\x00", 2));
    close(fd);
    EXPECT_EQ(program.finish(20000), 0) << program.messages();
}

// A server started to refuse WebSockets answers every upgrade with its
// refusal and serves the widget stream over HTTP POST instead.
TEST(WebSocket, ARefusingServerLeavesClientsToPost)
{
    ServingProgram program;
    setenv("VELORIN_WEB_REFUSE_WEBSOCKETS", "1", 1);
    const bool started = program.start({}, "refusing");
    unsetenv("VELORIN_WEB_REFUSE_WEBSOCKETS");
    ASSERT_TRUE(started) << program.messages();
    const std::string refusal = "HTTP/1.0 500 NO WEBSOCKETS\r\n\r\n";
    EXPECT_EQ(request(program.port, upgradeRequest()), refusal);
    EXPECT_EQ(
        request(program.port, upgradeRequest("Sec-WebSocket-Key: " + kSampleKey + "\r\n", "/websocket")),
        refusal);
    const std::string posted = request(program.port, "POST /update-1/3/ HTTP/1.0\r\n\r\n");
    EXPECT_EQ(posted.rfind("HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n", 0), 0u) << posted;
    EXPECT_GT(posted.size(), 100u);
    EXPECT_EQ(program.finish(20000), 0) << program.messages();
}

}  // namespace
}  // namespace velorin
