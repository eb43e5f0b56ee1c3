// The HTTP GET client against a local test server: URL splitting, bodies by
// length, by end of connection and chunked, and replies that must neither
// overflow the text nor throw.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/web/WebTestSupport.h"
#include "web/HttpGetClient.h"

namespace velorin {
namespace {

// Accepts one connection on a loopback port, reads the request's header,
// answers with reply and closes.
class OneReplyServer {
public:
    explicit OneReplyServer(std::string reply) : reply_(std::move(reply))
    {
        listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << std::strerror(errno);
        socklen_t n = sizeof a;
        getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &n);
        port = ntohs(a.sin_port);
        listen(listenFd_, 1);
        thread_ = std::thread([this] {
            pollfd p{listenFd_, POLLIN, 0};
            if (poll(&p, 1, 10000) != 1) return;
            const int fd = accept(listenFd_, nullptr, nullptr);
            if (fd < 0) return;
            timeval limit{10, 0};
            setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
            received = web_test::readToEndOf(fd, "\r\n\r\n");
            web_test::sendAll(fd, reply_);
            shutdown(fd, SHUT_WR);
            close(fd);
        });
    }
    ~OneReplyServer()
    {
        thread_.join();
        close(listenFd_);
    }
    int port = 0;
    std::string received;

private:
    std::string reply_;
    int listenFd_ = -1;
    std::thread thread_;
};

TEST(HttpGetClient, SplitsOnlyHttpUrlsWithAPath)
{
    struct Case {
        const char* url;
        bool ok;
        const char* host;
        const char* path;
    };
    const Case cases[] = {
        {"http://example.org/news/today.txt", true, "example.org", "/news/today.txt"},
        {"http://a/", true, "a", "/"},
        {"http://example.org", false, "", ""},
        {"http:///path", false, "", ""},
        {"https://example.org/x", false, "", ""},
        {"HTTP://example.org/x", false, "", ""},
        {"ftp://example.org/x", false, "", ""},
    };
    for (const Case& c : cases) {
        char host[64] = "unchanged";
        char path[64] = "unchanged";
        EXPECT_EQ(splitUrl(c.url, host, sizeof host, path, sizeof path), c.ok) << c.url;
        EXPECT_STREQ(host, c.ok ? c.host : "unchanged") << c.url;
        EXPECT_STREQ(path, c.ok ? c.path : "unchanged") << c.url;
    }
    // A host longer than its buffer is refused, the outputs kept.
    char host[4] = "k";
    char path[64] = "k";
    EXPECT_FALSE(splitUrl("http://example.org/x", host, sizeof host, path, sizeof path));
    EXPECT_STREQ(host, "k");
}

TEST(HttpGetClient, ResolvesLoopbackAndLeavesAnUnknownHostEmpty)
{
    HttpConnection c;
    c.socket = 7;
    c.port = 1;
    resolveHost(c, "localhost");
    EXPECT_STREQ(c.address, "127.0.0.1");
    EXPECT_EQ(c.socket, 0);
    EXPECT_EQ(c.port, 80);
    resolveHost(c, "no-such-host.invalid");
    EXPECT_STREQ(c.address, "");
}

TEST(HttpGetClient, FetchesBodiesFromALocalServer)
{
    const std::string big(5000, 'x');
    struct Case {
        const char* what;
        std::string reply;
        std::string text;
    };
    const Case cases[] = {
        {"length five", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello and more", "hello"},
        {"to the end", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nword\r\n", "word"},
        {"chunked",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1a\r\nabcdefghijklmnopqrstuvwxyz\r\n0\r\n\r\n",
         "abcdefghijklmnopqrstuvwxyz"},
        {"length no number", "HTTP/1.1 200 OK\r\nContent-Length: many\r\n\r\nstill read", "still read"},
        {"length of 20 digits", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\nshort",
         "short"},
        {"declared 5,000 bytes", "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n" + big,
         std::string(1023, 'x')},
        {"5,000 bytes to the end", "HTTP/1.1 200 OK\r\n\r\n" + big, std::string(1023, 'x')},
    };
    for (const Case& c : cases) {
        OneReplyServer server(c.reply);
        // The 1,023-character text of the message check and its terminator,
        // with guard bytes behind.
        std::vector<char> room(1024 + 64, '#');
        const long n = fetchUrlText("http://localhost/messages/latest.txt", room.data(), 1024, server.port);
        EXPECT_EQ(n, static_cast<long>(c.text.size())) << c.what;
        EXPECT_EQ(std::string(room.data()), c.text) << c.what;
        for (size_t i = 1024; i < room.size(); ++i)
            ASSERT_EQ(room[i], '#') << c.what << ": written past the text at " << i;
        EXPECT_EQ(server.received,
                  "GET /messages/latest.txt HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n")
            << c.what;
    }
}

TEST(HttpGetClient, StripsOneChunkHeaderTheClosingChunkAndLineEnds)
{
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"5\r\nhello\r\n0\r\n\r\n", "hello"},
        {"fFfFf\r\ndata\r\n", "data"},
        {"123456\r\ndata", "123456\r\ndata"},  // six digits are no chunk line
        {"word\r\n\r\n", "word"},
        {"\r\n", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        std::vector<char> text(c.in.begin(), c.in.end());
        text.push_back(0);
        size_t length = c.in.size();
        stripChunkedEncoding(text.data(), length);
        EXPECT_EQ(std::string(text.data(), length), c.out) << c.in;
        EXPECT_EQ(text[length], 0);
    }
}

}  // namespace
}  // namespace velorin
