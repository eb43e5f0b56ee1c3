// The JSON parameter protocol on the running program: reads, writes, every
// error code, and a value set through "/json" reaching the written audio and
// the saved settings.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <cmath>
#include <string>
#include <thread>

#include "model/GlobalModelRecord.h"
#include "tests/web/WebTestSupport.h"
#include "web/HttpServer.h"

namespace velorin {
namespace {

using namespace web_test;

const std::string kJsonHead =
    "HTTP/1.0 200 OK\r\nContent-Type: application/json\r\nAccess-Control-Allow-Origin: *\r\n\r\n";

std::string postAmp(const std::string& valueText, const std::string& value, const std::string& separator = "")
{
    return separator + "\"3\": { \"enabled\": \"1\", \"active\": \"1\", \"value_text\": \"" + valueText +
           "\", \"value\": \"" + value + "\", \"type\": \"float\", \"text\": \"Post amplifier\"}";
}

std::string preAmp(const std::string& separator)
{
    return separator + "\"2\": { \"enabled\": \"1\", \"active\": \"1\", \"value_text\": \"+0.0 dB "
                       "(100.0%)\", \"value\": \"1\", "
                       "\"type\": \"float\", \"text\": \"Pre amplifier\"}";
}

struct JsonCase {
    const char* what;
    std::string text;   // the request's JSON text (sent as it is)
    std::string reply;  // the reply after its HTTP head
};

TEST(JsonProtocol, ReadsWritesAndErrorCodesOfTheRunningProgram)
{
    ServingProgram program;
    ASSERT_TRUE(program.start()) << program.messages();
    const std::string unchanged = postAmp("+0.0 dB (100.0%)", "1");
    const JsonCase cases[] = {
        {"read", "{'3': {}}", "{ " + unchanged + " }"},
        {"double quotes", "{\"3\": {\"forced\": \"1\"}}", "{ " + unchanged + " }"},
        {"two reads", "{'3':{},'2':{}}", "{ " + unchanged + preAmp(", ") + " }"},
        {"url-encoded braces", "%7b'3':%7B%7D%7d", "{ " + unchanged + " }"},
        {"no strings", "{5: {new_value: 1}}",
         "{ \"error 0\": \"ERROR_NO_ID_SENT\", \"error 1\": \"ERROR_NOT_ALL_BRACKETS_MATCHED\" }"},
        {"unknown key", "{'3': {'value': '-6'}}",
         "{ \"error 0\": {\"UNKNOWN_KEY_RECEIVED\": \"value\"}" + postAmp("+0.0 dB (100.0%)", "1", ", ") +
             ", \"error 1\": \"ERROR_NOT_ALL_BRACKETS_MATCHED\" }"},
        {"closing bracket first", "}", "{ \"error 0\": \"ERROR_TOO_MANY_CLOSING_BRACKETS\" }"},
        {"eight opening brackets", "{{{{{{{{",
         "{ \"error 0\": \"ERROR_TOO_MANY_OPENING_BRACKETS\", \"error 1\": "
         "\"ERROR_NOT_ALL_BRACKETS_MATCHED\" }"},
        {"no closing quote", "{'3",
         "{ \"error 0\": \"ERROR_REACHED_END_WITHOUT_CLOSING_QUITE\", \"error 1\": "
         "\"ERROR_NOT_ALL_BRACKETS_MATCHED\" }"},
        {"comma before value", "{'3',",
         "{ \"error 0\": \"ERROR_COMMA_FOUND_BEFORE_VALUE_FOR_KEY\", \"error 1\": "
         "\"ERROR_NOT_ALL_BRACKETS_MATCHED\" }"},
        {"comma at depth 0", ",", "{ \"error 0\": \"ERROR_COMMA_FOUND_BEFORE_VALUE_FOR_KEY\" }"},
        {"second colon", "{'3'::",
         "{ \"error 0\": \"ERROR_SEMICOLON_FOUND_WITHOUT_KEY\", \"error 1\": "
         "\"ERROR_NOT_ALL_BRACKETS_MATCHED\" }"},
        {"outer brace missing", "{'3': {}",
         "{ " + postAmp("+0.0 dB (100.0%)", "1") + ", \"error 0\": \"ERROR_NOT_ALL_BRACKETS_MATCHED\" }"},
        {"unknown id", "{'15066': {}, '-4': {}}",
         "{ \"15066\": \"ERROR_UNKNOWN_ID\", \"-4\": \"ERROR_UNKNOWN_ID\" }"},
        {"kind not served", "{'5': {}}", "{ \"5\": \"ERROR_UNSUPPORTED_PARAMETER_TYPE: TYPE_HR\" }"},
        {"hidden in this view", "{'483': {'new_value': '1234'}}", "{ \"483\": \"parameter not visible\" }"},
        {"write, then read", "{'3': {'new_value': '-6'}, '2': {'forced': '1'}}",
         "{ " + postAmp("-6.0 dB (50.1%)", "0.501187205") + preAmp(", ") + " }"},
        {"the written value stays", "{'3': {}}", "{ " + postAmp("-6.0 dB (50.1%)", "0.501187205") + " }"},
        {"an over-long text is cut at the parameter's capacity",
         "{'809': {'new_value': '" + std::string(3000, 'A') + "'}}",
         "{ \"809\": { \"enabled\": \"1\", \"active\": \"1\", \"value_text\": \"" + std::string(384, 'A') +
             "\", \"value\": \"" + std::string(384, 'A') +
             "\", \"type\": \"string\", \"text\": \"Active configuration preset\"} }"},
        {"a bad number changes nothing", "{'3': {'new_value': 'loud'}}",
         "{ " + postAmp("-6.0 dB (50.1%)", "0.501187205") + " }"},
    };
    for (const JsonCase& c : cases) {
        std::string target = "/json-1/";
        for (char ch : c.text) target += ch == ' ' ? std::string("+") : std::string(1, ch);
        EXPECT_EQ(request(program.port, get(target)), kJsonHead + c.reply) << c.what;
    }
    EXPECT_EQ(program.finish(20000), 0) << program.messages();
    // The hidden port was not changed by the refused write.
    const std::string saved = readText("velo_rin");
    EXPECT_NE(saved.find("\nPort=" + std::to_string(program.port) + "\n"), std::string::npos);
    EXPECT_NE(saved.find("\nPost amplifier=0.501187205\n"), std::string::npos);
}

double correlationRatio(const int16_t* changed, const int16_t* reference, size_t count)
{
    double num = 0.0;
    double den = 0.0;
    for (size_t i = 0; i < count; ++i) {
        num += static_cast<double>(changed[i]) * reference[i];
        den += static_cast<double>(reference[i]) * reference[i];
    }
    return den > 0.0 ? num / den : 1.0;
}

TEST(JsonProtocol, AValueSetWhileTheAudioRunsChangesTheOutputFromThatBlockOn)
{
    const std::string pcm = waveData(std::string(VELORIN_TEST_DATA) + "/music-a.wav");
    constexpr size_t kSecond = 44100 * 4;
    ASSERT_GE(pcm.size(), 5 * kSecond);
    mkdir("reference", 0755);
    mkdir("changed", 0755);
    ServingProgram reference;
    reference.home = "reference";
    ServingProgram changed;
    changed.home = "changed";
    ASSERT_TRUE(reference.start({}, "reference/program")) << reference.messages();
    ASSERT_TRUE(changed.start({}, "changed/program")) << changed.messages();
    reference.feed(pcm.data(), 5 * kSecond);
    reference.closeInput();
    changed.feed(pcm.data(), 2 * kSecond);
    const int64_t deadline = nowMs() + 20000;
    while (changed.outputSize() < static_cast<off_t>(kSecond / 2) && nowMs() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const size_t framesBefore = static_cast<size_t>(changed.outputSize()) / 4;
    const std::string reply = request(changed.port, get("/json-1/{'3':{'new_value':'-12'}}"));
    const size_t framesAfter = static_cast<size_t>(changed.outputSize()) / 4;
    EXPECT_EQ(reply, kJsonHead + "{ " + postAmp("-12.0 dB (25.1%)", "0.251188636") + " }");
    changed.feed(pcm.data() + 2 * kSecond, 3 * kSecond);
    ASSERT_EQ(changed.finish(60000), 0) << changed.messages();
    ASSERT_EQ(reference.finish(60000), 0) << reference.messages();

    const std::string a = changed.output();
    const std::string b = reference.output();
    ASSERT_EQ(a.size(), 5 * kSecond);
    ASSERT_EQ(b.size(), 5 * kSecond);
    const auto* x = reinterpret_cast<const int16_t*>(a.data());
    const auto* y = reinterpret_cast<const int16_t*>(b.data());
    // Blocks of 1,024 frames up to the last one holding music (the tail of
    // the run is the processing delay's silence).
    constexpr size_t kBlock = 1024;
    const size_t blocks = (4 * kSecond / 4) / kBlock;
    size_t firstChanged = blocks;
    for (size_t k = 0; k < blocks; ++k) {
        const double ratio = correlationRatio(x + 2 * k * kBlock, y + 2 * k * kBlock, 2 * kBlock);
        if (firstChanged == blocks && ratio < 0.9) firstChanged = k;
        if (firstChanged == blocks) {
            EXPECT_NEAR(ratio, 1.0, 0.02) << "block " << k << " before the change";
        } else if (k > firstChanged) {
            EXPECT_LT(ratio, 0.5) << "block " << k << " after the change";
        }
    }
    ASSERT_LT(firstChanged, blocks);
    // Nothing written before the request changed; the change shows at most a
    // few blocks after its reply.
    EXPECT_GE((firstChanged + 1) * kBlock, framesBefore);
    EXPECT_LE(firstChanged * kBlock, framesAfter + 16384);

    // The final save holds the value, and an export of it too.
    const std::string exported = "changed/exported.vnx";
    const std::string command = std::string(VELORIN_BINARY) + " -q -s changed/velo_rin -x " + exported;
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_NE(readText(exported).find("\nPost amplifier=0.251188636\n"), std::string::npos);
}

TEST(JsonProtocol, WithoutTheModelTheReplySaysDataNotAvailableWithinTheLockTime)
{
    WebServerLimits limits;
    limits.pacingMs = 0;
    HttpServer server(0, 0, "", nullptr, limits);
    EXPECT_EQ(server.listeningSocket(), -1);
    auto serve = [&](const std::string& text) {
        int pair[2];
        socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair);
        sendAll(pair[1], text);
        std::thread worker([&] { server.worker(0).serveConnection(pair[0], ""); });
        std::string reply = readToEnd(pair[1]);
        worker.join();
        close(pair[1]);
        return reply;
    };
    // No model registered in this process: the scan still reports errors.
    EXPECT_EQ(serve(get("/json-1/{'3':{}}")), kJsonHead + "\"DATA NOT AVAILABLE\"");
    EXPECT_EQ(serve(get("/json-1/}")),
              kJsonHead + "\"DATA NOT AVAILABLE\"\"error 0\": \"ERROR_TOO_MANY_CLOSING_BRACKETS\"");
    // The model mutex held elsewhere: the reply comes after the 7.5-second lock time.
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    std::thread holder([&] {
        ASSERT_TRUE(lockGlobalModel());
        held = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        unlockGlobalModel();
    });
    while (!held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const int64_t before = nowMs();
    EXPECT_EQ(serve(get("/json-1/{'3':{}}")), kJsonHead + "\"DATA NOT AVAILABLE\"");
    const int64_t waited = nowMs() - before;
    release = true;
    holder.join();
    EXPECT_GE(waited, 7400);
    EXPECT_LE(waited, 9000);
}

}  // namespace
}  // namespace velorin
