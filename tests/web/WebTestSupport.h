// Helpers of the web server's tests: the real program serving on a loopback
// port while it reads raw PCM from a pipe that stays open, and plain socket
// clients with bounded waits.
#pragma once

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace velorin::web_test {

inline int64_t nowMs()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

inline std::string readText(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// A loopback port nobody listens on at the moment (0 when the system gives
// none).
inline int freeLoopbackPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return 0;
    }
    socklen_t n = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    close(fd);
    return ntohs(a.sin_port);
}

// A client socket bound to source (a loopback address) and connected to the
// port on 127.0.0.1; reads and sends give up after timeoutMs. -1 on failure.
inline int connectFrom(int port, const char* source = "127.0.0.1", int timeoutMs = 10000)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, source, &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

inline bool sendAll(int fd, const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

// Everything the peer sends until it closes (or the socket's time limit).
inline std::string readToEnd(int fd)
{
    std::string out;
    char buffer[65536];
    for (;;) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        out.append(buffer, static_cast<size_t>(n));
    }
    return out;
}

// Exactly count bytes (fewer when the peer closes or the time runs out).
inline std::string readExactly(int fd, size_t count)
{
    std::string out;
    char buffer[65536];
    while (out.size() < count) {
        const size_t want = std::min(sizeof buffer, count - out.size());
        const ssize_t n = recv(fd, buffer, want, 0);
        if (n <= 0) break;
        out.append(buffer, static_cast<size_t>(n));
    }
    return out;
}

// Bytes up to and including the first occurrence of end (or what came
// before the peer closed or the time ran out).
inline std::string readToEndOf(int fd, const std::string& end)
{
    std::string out;
    char c;
    while (out.size() < 65536 && recv(fd, &c, 1, 0) == 1) {
        out += c;
        if (out.size() >= end.size() && out.compare(out.size() - end.size(), end.size(), end) == 0) break;
    }
    return out;
}

// One request on its own connection: the reply up to the server's close.
inline std::string request(int port, const std::string& bytes, const char* source = "127.0.0.1",
                           bool halfClose = false)
{
    const int fd = connectFrom(port, source);
    if (fd < 0) return "<no connection>";
    sendAll(fd, bytes);
    if (halfClose) shutdown(fd, SHUT_WR);
    std::string reply = readToEnd(fd);
    close(fd);
    return reply;
}

// The program with -w PORT - -, reading raw PCM from a pipe that stays open
// until closeInput, its output and messages in files of the scratch folder.
class ServingProgram {
public:
    ServingProgram() = default;
    ServingProgram(const ServingProgram&) = delete;
    ServingProgram& operator=(const ServingProgram&) = delete;
    ~ServingProgram() { finish(20000); }

    // Starts the program; true once it says it opened its port (within 60 s;
    // the first run of a machine measures its FFT plans). When another
    // process took the port meanwhile, the start is made again on another.
    bool start(const std::vector<std::string>& extraArgs = {}, const std::string& name = "program")
    {
        signal(SIGPIPE, SIG_IGN);
        for (int attempt = 0; attempt < 4; ++attempt) {
            const int result = startOnce(extraArgs, name);
            if (result >= 0) return result == 1;
            finish(5000);
        }
        return false;
    }

    // 1 started, 0 failed, -1 the port was taken.
    int startOnce(const std::vector<std::string>& extraArgs, const std::string& name)
    {
        port = freeLoopbackPort();
        outPath = name + ".out";
        errPath = name + ".err";
        int pipeFds[2];
        if (pipe2(pipeFds, O_CLOEXEC) != 0) return 0;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[0], 0);
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<std::string> args{VELORIN_BINARY, "-w", std::to_string(port)};
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        args.push_back("-");
        args.push_back("-");
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> envText;
        for (char** e = environ; *e != nullptr; ++e) {
            if (home.empty() || std::strncmp(*e, "HOME=", 5) != 0) envText.emplace_back(*e);
        }
        if (!home.empty()) envText.push_back("HOME=" + home);
        std::vector<char*> envp;
        for (std::string& e : envText) envp.push_back(e.data());
        envp.push_back(nullptr);
        const int rc = posix_spawn(&pid, VELORIN_BINARY, &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        close(pipeFds[0]);
        input = pipeFds[1];
        if (rc != 0) {
            pid = -1;
            return 0;
        }
        const std::string opened = "Opened web server http socket on port " + std::to_string(port) + ".\n";
        const std::string taken = "Opening web server http socket on port " + std::to_string(port) +
                                  " failed";
        const int64_t deadline = nowMs() + 60000;
        while (nowMs() < deadline) {
            const std::string text = messages();
            if (text.find(opened) != std::string::npos) return 1;
            if (text.find(taken) != std::string::npos) return -1;
            if (waitpid(pid, nullptr, WNOHANG) == pid) {
                pid = -1;
                return 0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return 0;
    }

    bool feed(const void* bytes, size_t count)
    {
        const uint8_t* p = static_cast<const uint8_t*>(bytes);
        while (count > 0 && input >= 0) {
            const ssize_t n = write(input, p, count);
            if (n <= 0) return false;
            p += n;
            count -= static_cast<size_t>(n);
        }
        return count == 0;
    }

    void closeInput()
    {
        if (input >= 0) close(input);
        input = -1;
    }

    // Closes the input and waits for the exit (killed after timeoutMs); the
    // exit code, or 128 + the signal.
    int finish(int timeoutMs)
    {
        closeInput();
        if (pid <= 0) return exitCode;
        const int64_t deadline = nowMs() + timeoutMs;
        int status = 0;
        for (;;) {
            if (waitpid(pid, &status, WNOHANG) == pid) break;
            if (nowMs() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        pid = -1;
        exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return exitCode;
    }

    std::string messages() const { return readText(errPath); }
    std::string output() const { return readText(outPath); }
    off_t outputSize() const
    {
        struct stat s;
        return stat(outPath.c_str(), &s) == 0 ? s.st_size : 0;
    }

    std::string home;  // HOME of the program; the test's own when empty
    int port = 0;
    pid_t pid = -1;
    int input = -1;
    int exitCode = -1;
    std::string outPath;
    std::string errPath;
};

// The audio bytes of a WAV file's data chunk (empty when there is none).
inline std::string waveData(const std::string& path)
{
    const std::string file = readText(path);
    size_t at = 12;
    while (at + 8 <= file.size()) {
        const uint32_t size = static_cast<uint8_t>(file[at + 4]) | static_cast<uint8_t>(file[at + 5]) << 8 |
                              static_cast<uint8_t>(file[at + 6]) << 16 |
                              static_cast<uint32_t>(static_cast<uint8_t>(file[at + 7])) << 24;
        if (file.compare(at, 4, "data") == 0)
            return file.substr(at + 8, std::min<size_t>(size, file.size() - at - 8));
        at += 8 + size + (size & 1);
    }
    return "";
}

// The descriptors a process holds open.
inline int openDescriptors(pid_t pid)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/fd";
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr) return -1;
    int count = 0;
    while (readdir(dir) != nullptr) ++count;
    closedir(dir);
    return count - 2;
}

// A process's resident size in KiB (-1 when unknown).
inline long residentKb(pid_t pid)
{
    const std::string status = readText("/proc/" + std::to_string(pid) + "/status");
    const size_t at = status.find("VmRSS:");
    return at == std::string::npos ? -1 : std::atol(status.c_str() + at + 6);
}

// HTTP GET of a target, HTTP/1.0.
inline std::string get(const std::string& target, const std::string& headers = "")
{
    return "GET " + target + " HTTP/1.0\r\n" + headers + "\r\n";
}

// The error page of a plain HTTP reply.
inline std::string errorPage(int code, const std::string& reason, const std::string& text)
{
    return "HTTP/1.0 " + std::to_string(code) + " " + reason +
           "\r\nContent-Type: text/html\r\nAccess-Control-Allow-Origin: *\r\n\r\n" + text;
}

}  // namespace velorin::web_test
