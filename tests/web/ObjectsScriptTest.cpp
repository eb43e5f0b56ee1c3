// "/objects.js" on the running program: the script's lines, session
// creation, renewal with "?id" and the eviction of the oldest session.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/web/WebTestSupport.h"

namespace velorin {
namespace {

using namespace web_test;

const std::string kScriptHead =
    "HTTP/1.0 200 OK\r\nContent-Type: application/javascript; charset=UTF-8\r\nCache-Control: "
    "hmax-age=3600\r\n\r\n"
    "let WEBSOCKETS_SUPPORTED = true;\nconst APPLICATION_NAME = \"Quandor Velorin\";\nconst MULTI_INSTANCE = "
    "false;\n"
    "const START_IN_OVERVIEW = false;\nconst STRUCTURE_FILE = \"SA.json\";\nconst GUI_INDEX = \"";

const std::string kSizeBlock =
    "let WIDGETS = {};\nlet T = {};\n"
    "const MAX_SIZE_X_WAVE =         8192;\nconst MAX_SIZE_Y_WAVE =         4096;\n"
    "const MAX_SIZE_X_CRVXRECEIVER = 8192;\nconst MAX_SIZE_Y_CRVXRECEIVER = 4096;\n"
    "const MAX_SIZE_X_MBBANDS =      8192;\nconst MAX_SIZE_Y_MBBANDS =      4096;\n"
    "const MAX_SIZE_X_PEQ =          8192;\nconst MAX_SIZE_Y_PEQ =          4096;\n"
    "const MAX_SIZE_X_RF =           8192;\nconst MAX_SIZE_Y_RF =           4096;\n"
    "const MAX_SIZE_X_SPECTRUM =     1024;\nconst MAX_SIZE_Y_SPECTRUM =     512;\n"
    "const MAX_SIZE_X_MPX =          8192;\nconst MAX_SIZE_Y_MPX =          4096;\n"
    "const MAX_SIZE_X_AZIMUTH =      256;\nconst MAX_SIZE_Y_AZIMUTH =      512;\n"
    "const MAX_KOEK_ERRORS =         64;\nconst ID_IDCOUNT =              15066;\nT[";

// The session id of a script (-1 when the script is not whole).
long scriptSession(const std::string& script)
{
    if (script.rfind(kScriptHead, 0) != 0 || script.empty() || script.back() != '\n') return -1;
    return std::stol(script.substr(kScriptHead.size()));
}

TEST(ObjectsScript, ScriptsCreateRenewAndEvictSessions)
{
    ServingProgram program;
    ASSERT_TRUE(program.start()) << program.messages();
    const int port = program.port;
    const std::string first = request(port, get("/objects.js"));
    const long id = scriptSession(first);
    ASSERT_GE(id, 0) << first.substr(0, 400);
    const std::string idLine = "const GUI_INDEX = \"" + std::to_string(id) + "\";\n";
    EXPECT_NE(first.find(idLine + "const WIDGETTYPE = {ASIOBUFFERINFO: 0, AZIMUTH: 1,"), std::string::npos);
    EXPECT_NE(
        first.find(
            "QUANDORKOEKERROR: 34, WARNING: 35, WARNINGMINI: 36, WAVE: 37, UNKNOWN: 38, SUBLEVEL: 39};\n"
            "const SCALETYPE = {None: 0,   Decibel: 1,   Percent: 2,   Hertz: 3,   Integer: 4};\n"
            "const POPUP_IDS = ["),
        std::string::npos);
    EXPECT_NE(first.find("];\nconst PDISPLAYONE_CPU_COLOR_ORANGE_THRESHOLD = 0.500000;\n"
                         "const PDISPLAYONE_CPU_COLOR_RED_THRESHOLD = 0.800000;\n" +
                         kSizeBlock),
              std::string::npos);
    // The post amplifier is a slider; a heading is a header.
    EXPECT_NE(first.find(";T[3]=31;"), std::string::npos);
    EXPECT_EQ(first.find("T[-"), std::string::npos);

    // Loading again with the id keeps the session; the session serves "/json".
    const std::string again = request(port, get("/objects.js?" + std::to_string(id)));
    EXPECT_EQ(scriptSession(again), id) << again.size() << again.substr(0, 300);
    const std::string jsonHead =
        "HTTP/1.0 200 OK\r\nContent-Type: application/json\r\nAccess-Control-Allow-Origin: *\r\n\r\n";
    EXPECT_EQ(request(port, get("/json" + std::to_string(id) + "/{}")), jsonHead + "{  }");
    EXPECT_EQ(request(port, get("/objects.js?-1")), errorPage(409, "SERVER ERROR", "Invalid session ID"));

    // Seven more browsers fill the table; a ninth takes the entry of the one
    // whose last request lies furthest back: the first.
    std::vector<long> ids{id};
    for (int i = 0; i < 8; ++i) {
        const long other = scriptSession(request(port, get("/objects.js")));
        ASSERT_GE(other, 0);
        for (long known : ids) EXPECT_NE(other, known);
        ids.push_back(other);
    }
    const std::string gone = "Session is no longer active. If you are trying to remotely control Quandor "
                             "Velorin, use (fake) session ID "
                             "-1, so /update-1/...";
    EXPECT_EQ(request(port, get("/json" + std::to_string(id) + "/{}")),
              errorPage(409, "SESSION ERROR", gone));
    for (size_t i = 1; i < ids.size(); ++i)
        EXPECT_EQ(request(port, get("/json" + std::to_string(ids[i]) + "/{}")), jsonHead + "{  }") << i;
    EXPECT_EQ(program.finish(20000), 0) << program.messages();
}

// Session ids are not to be guessed: two programs started in the same
// moment hand out different first ids, and every id is the decimal number
// of 0 to 2^31 - 1 that the client sends back in its request paths.
TEST(ObjectsScript, SessionIdsDifferBetweenProgramStartsAndKeepTheirFormat)
{
    ServingProgram programs[2];
    bool started[2] = {};
    std::thread second([&] { started[1] = programs[1].start({}, "second"); });
    started[0] = programs[0].start({}, "first");
    second.join();
    ASSERT_TRUE(started[0] && started[1]) << programs[0].messages() << programs[1].messages();
    std::vector<std::string> ids;
    for (ServingProgram& program : programs) {
        for (int i = 0; i < 3; ++i) {
            const std::string script = request(program.port, get("/objects.js"));
            ASSERT_EQ(script.rfind(kScriptHead, 0), 0u) << script.substr(0, 300);
            const size_t end = script.find('"', kScriptHead.size());
            ASSERT_NE(end, std::string::npos);
            const std::string id = script.substr(kScriptHead.size(), end - kScriptHead.size());
            ASSERT_TRUE(!id.empty() && id.size() <= 10 &&
                        id.find_first_not_of("0123456789") == std::string::npos)
                << id;
            EXPECT_LE(std::stoll(id), 2147483647LL) << id;
            // The client's request path with the id reaches the session.
            EXPECT_EQ(request(program.port, get("/json" + id + "/{}")).rfind("HTTP/1.0 200 OK\r\n", 0), 0u)
                << id;
            for (const std::string& known : ids) EXPECT_NE(id, known);
            ids.push_back(id);
        }
    }
    for (ServingProgram& program : programs) EXPECT_EQ(program.finish(20000), 0) << program.messages();
}

}  // namespace
}  // namespace velorin
