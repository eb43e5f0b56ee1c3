// The real program serving on a loopback port: request bytes against the
// reply bytes of the routes, the error pages and the static client files.
#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>

#include <string>

#include "tests/web/WebTestSupport.h"
#include "web/StaticFiles.h"

namespace velorin {
namespace {

using namespace web_test;

std::string storedFile(const char* name)
{
    const StaticFileEntry* e = findStaticFile(name);
    return e == nullptr ? ""
                        : std::string(reinterpret_cast<const char*>(staticFileData()) + e->offset, e->size);
}

std::string gzipReply(const char* type, const char* name)
{
    return std::string("HTTP/1.0 200 OK\r\nContent-Type: ") + type +
           "\r\nCache-Control: hmax-age=3600\r\nContent-Encoding: gzip\r\n\r\n" + storedFile(name);
}

const std::string kSessionGone = "Session is no longer active. If you are trying to remotely control Quandor "
                                 "Velorin, use (fake) session ID -1, "
                                 "so /update-1/...";
const std::string kJsonHead =
    "HTTP/1.0 200 OK\r\nContent-Type: application/json\r\nAccess-Control-Allow-Origin: *\r\n\r\n";

struct RouteCase {
    const char* what;
    std::string request;
    std::string reply;
};

TEST(HttpRoutes, RequestsGetTheirRepliesFromTheRunningProgram)
{
    ServingProgram program;
    ASSERT_TRUE(program.start()) << program.messages();
    const std::string notFound = errorPage(404, "NOT FOUND",
                                           "Requested file not found inside Quandor Velorin binary!");
    const std::string forbidden = errorPage(403, "FORBIDDEN", "No access to this URL!");
    const RouteCase cases[] = {
        {"root", get("/"), gzipReply("", "index.html")},
        {"client route", get("/top/"), gzipReply("", "index.html")},
        {"style sheet", get("/css/styles.css"), gzipReply("text/css", "css/styles.css")},
        {"lower-case get", "get /js/objectsloader-min.js HTTP/1.0\r\n\r\n",
         gzipReply("application/javascript; charset=UTF-8", "js/objectsloader-min.js")},
        {"post", "POST /favicon.ico HTTP/1.0\r\n\r\n", gzipReply("image/x-icon", "favicon.ico")},
        {"header ends with two CR", "GET /SA.json HTTP/1.0\r\r", gzipReply("application/json", "SA.json")},
        {"proxy prefix", get("/any/prefix/velorin/images/logo.svg"),
         gzipReply("image/svg+xml", "images/logo.svg")},
        {"a header naming /velorin does not move the target",
         get("/css/styles.css", "Referer: http://h/velorin/x\r\n"), gzipReply("text/css", "css/styles.css")},
        {"stored suffix", get("/index.html.gz"), forbidden},
        {"unknown suffix", get("/secret.txt"), forbidden},
        {"missing file", get("/js/missing.js"), notFound},
        {"parent folder", get("/../../etc/x.json"), forbidden},
        {"parent segment inside", get("/css/../../x.css"), forbidden},
        {"backslash", get("/css\\..\\x.css"), forbidden},
        {"absolute name", get("//etc/hostname.json"), forbidden},
        {"websocket without key", get("/websocket"), "HTTP/1.0 500 NO WEBSOCKETS\r\n\r\n"},
        {"options", "OPTIONS /json-1/ HTTP/1.0\r\n\r\n",
         "HTTP/1.0 204 No Content\r\nAccess-Control-Allow-Origin: *\r\n\r\nAllow: GET, POST\r\n"},
        {"put", "PUT / HTTP/1.0\r\n\r\n", ""},
        {"no slash", get("index.html"), ""},
        {"never issued session", get("/json12345/{}"), errorPage(409, "SESSION ERROR", kSessionGone)},
        {"session id 0 not issued", get("/json/{}"), errorPage(409, "SESSION ERROR", kSessionGone)},
        {"fake session, nothing after it", get("/json-1"), ""},
        {"fake session", get("/json-1/{}"), kJsonHead + "{  }"},
        {"proxied json", get("/velorin/json-1/%7B%7d"), kJsonHead + "{  }"},
        {"the bare proxy prefix is the start page", get("/studio/velorin"), gzipReply("", "index.html")},
        {"a name that starts with velorin is no prefix", get("/velorinfo.css"), notFound},
        {"head is the get without its body", "HEAD /css/styles.css HTTP/1.0\r\n\r\n",
         gzipReply("text/css", "css/styles.css").substr(0, gzipReply("text/css", "").size())},
        {"head of a missing file", "HEAD /js/missing.js HTTP/1.0\r\n\r\n", errorPage(404, "NOT FOUND", "")},
        {"head of json", "HEAD /json-1/{} HTTP/1.0\r\n\r\n", kJsonHead},
        {"download without preset", get("/download-1/x"),
         errorPage(501, "INTERNAL SERVER ERROR", "Bad download request")},
    };
    for (const RouteCase& c : cases) EXPECT_EQ(request(program.port, c.request), c.reply) << c.what;
    EXPECT_EQ(program.finish(20000), 0) << program.messages();
    EXPECT_NE(program.messages().find("Received invalid URL\n"), std::string::npos);
    EXPECT_NE(program.messages().find("Received data that wasn't get or post\n"), std::string::npos);
}

TEST(HttpRoutes, TheWebFolderOverridesBuiltInFilesWithoutLeavingIt)
{
    // The folder goes again whatever the outcome: the other tests of the
    // run folder serve the built-in files.
    struct Cleanup {
        ~Cleanup()
        {
            std::error_code ignored;
            std::filesystem::remove_all(".web", ignored);
            std::filesystem::remove("outside.json", ignored);
        }
    } cleanup;
    mkdir(".web", 0755);
    mkdir(".web/css", 0755);
    {
        std::ofstream(".web/index.html") << "<html>mine</html>";
    }
    {
        std::ofstream("outside.json") << "{\"secret\": 1}";
    }
    symlink("../outside.json", ".web/link.json");
    mkfifo(".web/pipe.json", 0644);
    ServingProgram program;
    ASSERT_TRUE(program.start()) << program.messages();
    const std::string head = "HTTP/1.0 200 OK\r\nContent-Type: \r\nCache-Control: hmax-age=3600\r\n\r\n";
    EXPECT_EQ(request(program.port, get("/")), head + "<html>mine</html>");
    // Not in the folder: the built-in file.
    EXPECT_EQ(request(program.port, get("/css/styles.css")), gzipReply("text/css", "css/styles.css"));
    // A link out of the folder, and a file that is not regular, are not opened.
    EXPECT_EQ(request(program.port, get("/link.json")),
              errorPage(404, "NOT FOUND", "Requested file not found inside Quandor Velorin binary!"));
    EXPECT_EQ(request(program.port, get("/pipe.json")),
              errorPage(404, "NOT FOUND", "Requested file not found inside Quandor Velorin binary!"));
    EXPECT_EQ(program.finish(20000), 0) << program.messages();
}

TEST(HttpRoutes, TheWixEditionMarkerServesItsStyleSheet)
{
    {
        std::ofstream(".vn.wix") << "";
    }
    ServingProgram program;
    ASSERT_TRUE(program.start()) << program.messages();
    EXPECT_EQ(request(program.port, get("/css/styles.css")), gzipReply("text/css", "css/styles_wix.css"));
    EXPECT_EQ(program.finish(20000), 0) << program.messages();
}

TEST(HttpRoutes, TheAllowListRefusesOtherAddressesWithTheRefusalPage)
{
    ServingProgram program;
    ASSERT_TRUE(program.start({"-W", "127.0.0.300,127.0.1.2"})) << program.messages();
    const std::string refused = request(program.port, get("/"), "127.0.0.2");
    EXPECT_EQ(refused.rfind("HTTP/1.0 403 FORBIDDEN\r\n", 0), 0u) << refused;
    EXPECT_NE(refused.find("<b>Your IP address is: 127.0.0.2</b><BR/></BODY></HTML>\r\n\r\n"),
              std::string::npos);
    EXPECT_EQ(refused.size(),
              792u + std::strlen("127.0.0.2") + std::strlen("</b><BR/></BODY></HTML>\r\n\r\n"));
    // Any method, OPTIONS too.
    EXPECT_EQ(request(program.port, "OPTIONS / HTTP/1.0\r\n\r\n", "127.0.0.2").rfind("HTTP/1.0 403", 0), 0u);
    // 127.0.0.300 is dropped, not read as 127.0.1.44.
    EXPECT_EQ(request(program.port, get("/"), "127.0.1.44").rfind("HTTP/1.0 403", 0), 0u);
    EXPECT_EQ(request(program.port, get("/"), "127.0.1.2"), gzipReply("", "index.html"));
    EXPECT_EQ(request(program.port, get("/"), "127.0.0.1"), gzipReply("", "index.html"));
    EXPECT_EQ(program.finish(20000), 0) << program.messages();
}

TEST(HttpRoutes, ShortSilentAndEndlessRequestsFreeTheirWorker)
{
    ServingProgram program;
    ASSERT_TRUE(program.start()) << program.messages();
    // Twenty connections that say nothing hold no worker.
    std::vector<int> silent;
    for (int i = 0; i < 20; ++i) silent.push_back(connectFrom(program.port));
    EXPECT_EQ(request(program.port, get("/")), gzipReply("", "index.html"));
    // Fewer than 4 bytes, then the client stops sending.
    EXPECT_EQ(request(program.port, "GE", "127.0.0.1", true),
              errorPage(500, "SERVER ERROR", "500 Server error"));
    // A header block larger than the request buffer.
    const std::string huge = "GET / HTTP/1.0\r\nX-Fill: " + std::string(40000, 'a') + "\r\n\r\n";
    EXPECT_EQ(request(program.port, huge),
              errorPage(431, "REQUEST HEADER FIELDS TOO LARGE", "431 Request header too large"));
    // A header that never ends: the bounded read answers and frees the worker.
    const int64_t before = nowMs();
    EXPECT_EQ(request(program.port, "GET / HTTP/1.0\r\nHost: x\r\n"),
              errorPage(408, "REQUEST TIMEOUT", "408 Request timeout"));
    EXPECT_LT(nowMs() - before, 9000);
    EXPECT_EQ(request(program.port, get("/")), gzipReply("", "index.html"));
    for (int fd : silent) close(fd);
    EXPECT_EQ(program.finish(20000), 0) << program.messages();
}

}  // namespace
}  // namespace velorin
