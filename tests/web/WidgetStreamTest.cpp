// The binary widget stream on the running program: byte tables of single
// requests, the same over a WebSocket, every widget class of the tree read
// back by a record reader written from the record format, and meters that
// move with the music.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "model/GlobalModelRecord.h"
#include "model/Model.h"
#include "model/ParSet.h"
#include "model/ParameterIds.h"
#include "params/PFloat.h"
#include "support/TestSupport.h"
#include "tests/web/WebTestSupport.h"
#include "web/HttpServer.h"
#include "web/WebSocketFrames.h"

namespace velorin {
namespace {

using namespace web_test;

const std::string kStreamHead =
    "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\nAccess-Control-Allow-Origin: *\r\n\r\n";

// One record of the stream: words 0 to 4, the payload, then the end word.
struct Record {
    uint16_t widgetClass = 0;
    uint32_t length = 0;
    uint16_t id = 0;
    uint16_t flags = 0;
    std::vector<uint16_t> payload;
};

// Reads little-endian records from bytes; false (with what was read) when
// the bytes are not whole records each closed by 9999.
bool readRecords(const std::string& bytes, std::vector<Record>& out, std::string* fault = nullptr)
{
    auto word = [&](size_t w) {
        return static_cast<uint16_t>(static_cast<uint8_t>(bytes[2 * w]) |
                                     static_cast<uint8_t>(bytes[2 * w + 1]) << 8);
    };
    auto fail = [&](const std::string& why) {
        if (fault != nullptr) *fault = why;
        return false;
    };
    if (bytes.size() % 2 != 0) return fail("odd byte count");
    const size_t n = bytes.size() / 2;
    size_t at = 0;
    while (at < n) {
        if (at + 5 > n) return fail("cut record head at word " + std::to_string(at));
        Record r;
        r.widgetClass = word(at);
        r.length = word(at + 1) | static_cast<uint32_t>(word(at + 2)) << 16;
        r.id = word(at + 3);
        r.flags = word(at + 4);
        if (at + 5 + r.length + 1 > n)
            return fail("payload of id " + std::to_string(r.id) + " runs past the end");
        for (uint32_t k = 0; k < r.length; ++k) r.payload.push_back(word(at + 5 + k));
        if (word(at + 5 + r.length) != 9999) return fail("no end word after id " + std::to_string(r.id));
        at += 5 + r.length + 1;
        out.push_back(std::move(r));
    }
    return true;
}

// The words of a caption as the stream carries it: its length, then pairs
// of characters, the first in the high byte.
std::vector<uint16_t> captionWords(const std::string& caption)
{
    std::vector<uint16_t> w{static_cast<uint16_t>(caption.size())};
    for (size_t i = 0; i < caption.size(); i += 2) {
        const uint16_t high = static_cast<uint8_t>(caption[i]);
        const uint16_t low = i + 1 < caption.size() ? static_cast<uint8_t>(caption[i + 1]) : 0;
        w.push_back(static_cast<uint16_t>(high << 8 | low));
    }
    return w;
}

bool containsWords(const std::vector<uint16_t>& hay, const std::vector<uint16_t>& needle)
{
    return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

// The body of a plain HTTP "/update" reply; "<bad head>" when the head is
// not the stream's.
std::string updateBody(int port, const std::string& target, const std::string& method = "GET")
{
    const std::string reply = request(port, method + " " + target + " HTTP/1.0\r\n\r\n");
    if (reply.rfind(kStreamHead, 0) != 0) return "<bad head>" + reply.substr(0, 200);
    return reply.substr(kStreamHead.size());
}

std::string hex(int word)
{
    char text[16];
    snprintf(text, sizeof text, "%X", word);
    return text;
}

// id -> widget class, from the generated script's table.
std::map<int, int> widgetClasses(int port)
{
    std::map<int, int> classes;
    const std::string script = request(port, get("/objects.js"));
    size_t at = 0;
    while ((at = script.find("T[", at)) != std::string::npos) {
        int id = 0;
        int cls = 0;
        if (std::sscanf(script.c_str() + at, "T[%d]=%d;", &id, &cls) == 2) classes[id] = cls;
        at += 2;
    }
    return classes;
}

// Every record for the ids of the fake session, in requests short enough
// for one request header each.
bool readAllWidgets(int port, const std::map<int, int>& classes, std::vector<Record>& records,
                    std::string* fault)
{
    std::string commands;
    auto flush = [&]() {
        if (commands.empty()) return true;
        const std::string body = updateBody(port, "/update-1/" + commands);
        commands.clear();
        return readRecords(body, records, fault);
    };
    for (const auto& [id, cls] : classes) {
        commands += hex(id) + "/";
        if (commands.size() > 20000 && !flush()) return false;
    }
    return flush();
}

class StreamProgram : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(program.start({}, "stream")) << program.messages(); }
    ServingProgram program;
};

TEST_F(StreamProgram, SingleRequestsGiveTheirByteTables)
{
    const int port = program.port;
    // Help on the post amplifier (bit 17) shows the help box in the view:
    // the record says so even with nothing else new.
    std::vector<Record> records;
    std::string fault;
    ASSERT_TRUE(readRecords(updateBody(port, "/update-1/20003/"), records, &fault)) << fault;
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].id, 3);
    EXPECT_EQ(records[0].flags & (16 | 8), 16 | 8) << records[0].flags;
    // The shown help box of the fake session: a full record with its help word.
    records.clear();
    const std::string help = updateBody(port, "/update-1/387D/");
    ASSERT_TRUE(readRecords(help, records, &fault)) << fault;
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].id, 14461);
    EXPECT_NE(records[0].flags & 8, 0) << "full refresh";
    EXPECT_NE(records[0].flags & 32, 0) << "caption follows";
    ASSERT_GE(help.size(), 12u);
    EXPECT_EQ(help.substr(6, 2), std::string("\x7D\x38", 2));  // word 3
    EXPECT_EQ(help.substr(help.size() - 2), std::string("\x0F\x27", 2));
    ASSERT_FALSE(records[0].payload.empty());
    EXPECT_LE(records[0].payload[0], 1) << "the help-text word";

    struct Case {
        const char* what;
        std::string target;
        std::vector<int> ids;  // the records' ids, in order
    };
    const Case cases[] = {
        {"id without a parameter", "/update-1/3FFF/", {}},
        {"unknown id among others", "/update-1/3FFF/387D/3FFF/", {14461}},
        {"no closing slash", "/update-1/387D", {}},
        {"text after the last slash", "/update-1/387D/3", {14461}},
        {"truncated word", "/update-1/38", {}},
        {"arguments too many for the buffer", "/update-1/387D" + std::string(4200, ',') + "/", {14461}},
        {"lower-case letters are no digits", "/update-1/387d/", {0x387}},
        {"decimal argument letters skipped", "/update-1/387D,AB/", {14461}},
        {"bits above the graph views", "/update-1/7FFC387D/", {14461}},
        {"post", "/update-1/387D/", {14461}},
    };
    for (const Case& c : cases) {
        // A press with the argument 0 closes the box: shown again each time.
        updateBody(port, "/update-1/20003/");
        const std::string body = updateBody(port, c.target, std::string(c.what) == "post" ? "POST" : "GET");
        std::vector<Record> got;
        ASSERT_TRUE(readRecords(body, got, &fault)) << c.what << ": " << fault;
        std::vector<int> ids;
        for (const Record& r : got) ids.push_back(r.id);
        if (std::string(c.what) == "lower-case letters are no digits") {
            // 0x387 may or may not be a widget; 14461 must not be read.
            EXPECT_TRUE(ids.empty() || ids == c.ids) << c.what;
        } else {
            EXPECT_EQ(ids, c.ids) << c.what;
        }
    }
    const std::string messages = program.messages();
    EXPECT_NE(messages.find("Bad character in string - d/"), std::string::npos);
    EXPECT_NE(messages.find("Bad character in string - AB/"), std::string::npos);
    EXPECT_NE(messages.find("Bad character in string - B/"), std::string::npos);
    EXPECT_NE(messages.find("Bad character in string - ,/"), std::string::npos) << "the extra comma";
}

TEST_F(StreamProgram, CaptionsFollowInTheirWordsAndEveryClassIsRead)
{
    const int port = program.port;
    const std::map<int, int> classes = widgetClasses(port);
    ASSERT_GT(classes.size(), 1000u);
    std::vector<Record> records;
    std::string fault;
    ASSERT_TRUE(readAllWidgets(port, classes, records, &fault)) << fault;
    std::set<int> classesSeen;
    std::set<int> classesOfTree;
    for (const auto& [id, cls] : classes) classesOfTree.insert(cls);
    bool postAmpCaption = false;
    for (const Record& r : records) {
        ASSERT_EQ(classes.count(r.id), 1u) << r.id;
        EXPECT_EQ(r.widgetClass, classes.at(r.id)) << "class of " << r.id;
        if ((r.flags & 1) != 0) {
            EXPECT_NE(r.flags & 8, 0) << "the fake session reads full records of usable widgets";
        }
        classesSeen.insert(r.widgetClass);
        if (r.id == 3) postAmpCaption = containsWords(r.payload, captionWords("Post amplifier"));
    }
    EXPECT_TRUE(postAmpCaption);
    std::string missing;
    for (int cls : classesOfTree) {
        if (classesSeen.count(cls) == 0) missing += std::to_string(cls) + " ";
    }
    EXPECT_EQ(missing, "") << "classes of the tree without a record";
}

TEST_F(StreamProgram, WebSocketFramesStartWithTheirStatus)
{
    const int port = program.port;
    const int fd = connectFrom(port);
    ASSERT_GE(fd, 0);
    const std::string upgrade =
        "GET /websocket HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
    ASSERT_TRUE(sendAll(fd, upgrade));
    ASSERT_NE(readToEndOf(fd, "\r\n\r\n").find("101"), std::string::npos);
    auto message = [&](const std::string& text) {
        std::string frame;
        frame += static_cast<char>(0x81);
        frame += static_cast<char>(0x80 | text.size());
        const char mask[4] = {0x11, 0x22, 0x33, 0x44};
        frame.append(mask, 4);
        for (size_t i = 0; i < text.size(); ++i) frame += static_cast<char>(text[i] ^ mask[i % 4]);
        sendAll(fd, frame);
    };
    // A frame: its head, then the payload.
    auto frame = [&](uint8_t* opcode) {
        const std::string head = readExactly(fd, 2);
        if (head.size() < 2) return std::string("<none>");
        *opcode = static_cast<uint8_t>(head[0]);
        size_t length = static_cast<uint8_t>(head[1]) & 0x7F;
        if (length == 126) {
            const std::string e = readExactly(fd, 2);
            length = static_cast<uint8_t>(e[0]) << 8 | static_cast<uint8_t>(e[1]);
        } else if (length == 127) {
            const std::string e = readExactly(fd, 8);
            length = 0;
            for (char c : e) length = length << 8 | static_cast<uint8_t>(c);
        }
        return readExactly(fd, length);
    };
    // Shown, the help box answers every request of the fake session alike.
    updateBody(port, "/update-1/20003/");
    const std::string overHttp = updateBody(port, "/update-1/387D/");
    ASSERT_GT(overHttp.size(), 12u);
    message("/update-1/387D/");
    uint8_t opcode = 0;
    std::string payload = frame(&opcode);
    EXPECT_EQ(opcode, 0x82);
    ASSERT_GE(payload.size(), 2u);
    EXPECT_EQ(payload.substr(0, 2), std::string("\0\0", 2));
    EXPECT_EQ(payload.substr(2), overHttp);

    message("/update-1/3FFF/");
    payload = frame(&opcode);
    EXPECT_EQ(opcode, 0x82);
    EXPECT_EQ(payload, std::string("\0\0", 2)) << "only the status word";

    message("/update987654/387D/");
    payload = frame(&opcode);
    EXPECT_EQ(opcode, 0x82);
    ASSERT_GE(payload.size(), 2u);
    EXPECT_EQ(static_cast<uint8_t>(payload[0]) << 8 | static_cast<uint8_t>(payload[1]), 409);
    close(fd);
}

std::string jsonValue(int port, int id)
{
    const std::string reply = request(port, get("/json-1/{'" + std::to_string(id) + "':{}}"));
    const size_t at = reply.find("\"value\": \"");
    return at == std::string::npos ? "<none>" : reply.substr(at + 10, reply.find('"', at + 10) - at - 10);
}

// A poll is no input: the slider keeps a value the client set; a typed
// value (the slider's command 3) arrives as it was typed.
TEST_F(StreamProgram, APollLeavesASliderAndTypedTextSetsIt)
{
    const int port = program.port;
    const int id = 99;  // lowpass filter frequency, stored 20000
    request(port, get("/json-1/{'99':{'new_value':'12000'}}"));
    ASSERT_EQ(jsonValue(port, id), "12000");
    std::vector<Record> records;
    ASSERT_TRUE(readRecords(updateBody(port, "/update-1/63/"), records));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(jsonValue(port, id), "12000") << "a poll reverted the slider";
    // Command 3, a free word, the length and the characters of "15000".
    records.clear();
    ASSERT_TRUE(readRecords(updateBody(port, "/update-1/63,3,0,5,49,53,48,48,48/"), records));
    EXPECT_EQ(jsonValue(port, id), "15000");
}

// The bars of a meter record that is not full: the caption when it
// follows, then the number of bars and per bar the newest and the highest
// value as floats (low half first).
std::vector<float> meterBars(const Record& r)
{
    size_t at = 0;
    if ((r.flags & 32) != 0 && !r.payload.empty()) at = 1 + (r.payload[0] + 1u) / 2;
    std::vector<float> bars;
    if (at >= r.payload.size()) return bars;
    const size_t count = r.payload[at++];
    for (size_t k = 0; k < 2 * count && at + 1 < r.payload.size(); ++k, at += 2) {
        const uint32_t bits = r.payload[at] | static_cast<uint32_t>(r.payload[at + 1]) << 16;
        float v = 0;
        std::memcpy(&v, &bits, sizeof v);
        bars.push_back(v);
    }
    return bars;
}

// The level meters of a real session follow the input: while music plays
// every poll brings new levels; on silence the levels stop changing (a poll
// brings no record, or the same one).
TEST_F(StreamProgram, MetersMoveWithTheMusicAndRestOnSilence)
{
    const int port = program.port;
    const std::string script = request(port, get("/objects.js"));
    const size_t at = script.find("const GUI_INDEX = \"");
    ASSERT_NE(at, std::string::npos);
    const std::string session = std::to_string(std::stol(script.substr(at + 19)));
    const std::string pcm = waveData(std::string(VELORIN_TEST_DATA) + "/music-a.wav");
    constexpr size_t kTenth = 4410 * 4;
    ASSERT_GE(pcm.size(), 40 * kTenth);
    const std::vector<int> meters = {OUTPUT_LEVEL_INPUT2, OUTPUT_LEVEL_HARDLIMIT2};
    auto poll = [&](bool full) {
        std::string commands;
        for (int id : meters) commands += hex(id | (full ? 0x10000 : 0)) + "/";
        std::vector<Record> records;
        std::string fault;
        EXPECT_TRUE(readRecords(updateBody(port, "/update" + session + "/" + commands), records, &fault))
            << fault;
        std::map<int, std::vector<float>> bars;
        for (const Record& r : records) {
            EXPECT_NE(r.flags & 1, 0) << "meter " << r.id << " is usable";
            bars[r.id] = (r.flags & 8) != 0 ? std::vector<float>{} : meterBars(r);
        }
        return bars;
    };
    // Waits until the program has written what it was fed so far.
    off_t fed = 0;
    auto feed = [&](const char* bytes, size_t count) {
        ASSERT_TRUE(program.feed(bytes, count));
        fed += static_cast<off_t>(count);
        const int64_t deadline = nowMs() + 20000;
        while (program.outputSize() + static_cast<off_t>(8 * kTenth) < fed && nowMs() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    // The music reaches the meters through the processor's delay: a second
    // of it first.
    feed(pcm.data(), 10 * kTenth);
    poll(true);
    std::map<int, std::vector<float>> last;
    for (int round = 0; round < 4; ++round) {
        feed(pcm.data() + (10 + 5 * round) * kTenth, 5 * kTenth);
        const auto now = poll(false);
        for (int id : meters) {
            ASSERT_EQ(now.count(id), 1u) << "meter " << id << " sent no record in round " << round;
            ASSERT_EQ(now.at(id).size(), 4u) << id;
            const float newestLeft = now.at(id)[0];
            const float highestLeft = now.at(id)[1];
            EXPECT_GT(highestLeft, 0.0f) << id;
            EXPECT_LE(highestLeft, 2.0f) << id;
            EXPECT_GE(highestLeft, newestLeft) << id;
            if (last.count(id) != 0) {
                EXPECT_NE(now.at(id), last.at(id)) << "meter " << id << " stood still in round " << round;
            }
        }
        last = now;
    }
    const std::string silence(5 * kTenth, '\0');
    for (int k = 0; k < 6; ++k) feed(silence.data(), silence.size());
    poll(false);
    feed(silence.data(), silence.size());
    const auto rest = poll(false);
    feed(silence.data(), silence.size());
    const auto again = poll(false);
    const int input = OUTPUT_LEVEL_INPUT2;
    if (again.count(input) != 0) {
        ASSERT_EQ(rest.count(input), 1u);
        EXPECT_EQ(again.at(input), rest.at(input));
    }
    if (rest.count(input) != 0) {
        EXPECT_EQ(rest.at(input), (std::vector<float>{0, 0, 0, 0}));
    }
}

// Without a model every command is ignored: the reply has its head and no
// records, and each command says so.
TEST(WidgetStream, WithoutTheModelTheReplyCarriesNoRecords)
{
    ensureFftSpecs();
    WebServerLimits limits;
    limits.pacingMs = 0;
    HttpServer server(0, 0, "", nullptr, limits);
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    sendAll(pair[1], get("/update-1/3/387D/"));
    testing::internal::CaptureStderr();
    std::thread worker([&] { server.worker(0).serveConnection(pair[0], ""); });
    const std::string reply = readToEnd(pair[1]);
    worker.join();
    close(pair[1]);
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_EQ(reply, kStreamHead);
    size_t count = 0;
    for (size_t at = messages.find("Request without model ignored\n"); at != std::string::npos;
         at = messages.find("Request without model ignored\n", at + 1))
        ++count;
    EXPECT_EQ(count, 2u) << messages;
}

// A slider the view does not show takes no typed value from the stream; the
// same command reaches it once it is shown.
TEST(WidgetStream, AHiddenWidgetTakesNoValue)
{
    ensureFftSpecs();
    Model model;
    auto* parSet = new ParSet(&model);
    model.attachParSet(parSet);
    LabelRecord section;
    makeLabelRecord(section, "Test", nullptr);
    LabelRecord key;
    makeLabelRecord(key, "Level", nullptr);
    auto* slider = new PFloat(parSet, 0x0000000800000008ull, 3, TYPE_FLOAT, 1, 0.0f, 10.0f, 1.0f, 1.0f, 1.0f,
                              1.0f, "k", &section, &key, "Level", "%.1f", false, false);
    slider->finishConstruction();
    parSet->registerParameter(slider, 0);
    parSet->refreshAllViewFlags();
    ASSERT_TRUE(setModelForInstance(0, &model));
    {
        WebServerLimits limits;
        limits.pacingMs = 0;
        HttpServer server(0, 0, "", nullptr, limits);
        auto serve = [&](const std::string& target) {
            int pair[2];
            socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair);
            sendAll(pair[1], get(target));
            std::thread worker([&] { server.worker(0).serveConnection(pair[0], ""); });
            const std::string reply = readToEnd(pair[1]);
            worker.join();
            close(pair[1]);
            return reply;
        };
        // Typed text "7.5": the slider's command 3, a free word, the length, the characters.
        const std::string typed = "/update-1/3,3,0,3,55,46,53/";
        slider->shownInView[HttpServer::kFakeSessionView] = 0;
        serve(typed);
        EXPECT_FLOAT_EQ(slider->value(ValueCopy::Current), 1.0f) << "a hidden slider took the value";
        slider->shownInView[HttpServer::kFakeSessionView] = 1;
        const std::string reply = serve(typed);
        EXPECT_FLOAT_EQ(slider->value(ValueCopy::Current), 7.5f);
        std::vector<Record> records;
        ASSERT_EQ(reply.rfind(kStreamHead, 0), 0u);
        ASSERT_TRUE(readRecords(reply.substr(kStreamHead.size()), records));
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].id, 3);
        EXPECT_TRUE(containsWords(records[0].payload, captionWords("Level")));
    }
    setModelForInstance(0, nullptr);
    model.attachParSet(nullptr);
    delete parSet;
}

}  // namespace
}  // namespace velorin
