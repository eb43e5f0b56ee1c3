// The server in the test's own process: port 0 opens nothing and closes
// nothing it does not own, and a change of the caller's allow-list text
// takes effect at the next connection.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <cstring>
#include <string>

#include "tests/web/WebTestSupport.h"
#include "web/HttpServer.h"

namespace velorin {
namespace {

using namespace web_test;

TEST(ServerInProcess, PortZeroOpensNoSocketAndLeavesDescriptorZeroAlone)
{
    ASSERT_NE(fcntl(0, F_GETFD), -1);
    {
        HttpServer server(0, 0, "");
        EXPECT_EQ(server.listeningSocket(), -1);
    }
    EXPECT_NE(fcntl(0, F_GETFD), -1) << "descriptor 0 was closed by the server";
}

TEST(ServerInProcess, AChangedAllowListTextTakesEffectAtTheNextConnection)
{
    signal(SIGPIPE, SIG_IGN);
    char allowList[64] = "127.0.0.3";
    int port = 0;
    std::unique_ptr<HttpServer> server;
    // A port another process takes meanwhile is given up for another.
    for (int attempt = 0; attempt < 4 && server == nullptr; ++attempt) {
        port = freeLoopbackPort();
        server = std::make_unique<HttpServer>(0, static_cast<uint16_t>(port), allowList);
        const int64_t deadline = nowMs() + 5000;
        while (server->listeningSocket() < 0 && nowMs() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (server->listeningSocket() < 0) server.reset();
    }
    ASSERT_NE(server, nullptr);
    const std::string indexHead = "HTTP/1.0 200 OK\r\nContent-Type: \r\nCache-Control: hmax-age=3600\r\n";
    EXPECT_EQ(request(port, get("/"), "127.0.0.3").rfind(indexHead, 0), 0u);
    EXPECT_EQ(request(port, get("/"), "127.0.0.2").rfind("HTTP/1.0 403 FORBIDDEN\r\n", 0), 0u);
    std::strcpy(allowList, "127.0.0.2");
    EXPECT_EQ(request(port, get("/"), "127.0.0.2").rfind(indexHead, 0), 0u);
    EXPECT_EQ(request(port, get("/"), "127.0.0.3").rfind("HTTP/1.0 403 FORBIDDEN\r\n", 0), 0u);
    EXPECT_EQ(request(port, get("/"), "127.0.0.1").rfind(indexHead, 0), 0u);
    server.reset();
    // Closed with the server.
    EXPECT_EQ(connectFrom(port), -1);
}

}  // namespace
}  // namespace velorin
