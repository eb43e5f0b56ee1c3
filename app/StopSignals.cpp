#include "app/StopSignals.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <initializer_list>

namespace velorin {

namespace {

volatile sig_atomic_t recordedSignal = 0;

sigset_t stopSignalSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, signal);
    return set;
}

void onStopSignal(int signal)
{
    if (recordedSignal != 0) {
        // Asked twice: the default action ends the program now.
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
        raise(signal);
        return;
    }
    recordedSignal = signal;
}

}  // namespace

void installStopSignalHandlers()
{
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

void blockStopSignals(bool block)
{
    const sigset_t set = stopSignalSet();
    pthread_sigmask(block ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

int stopSignal()
{
    return recordedSignal;
}

void clearStopSignal()
{
    recordedSignal = 0;
}

namespace {

// A FIFO opened without waiting for its writer becomes readable once one
// writes (or hangs up after writing nothing). The stop signals are blocked
// while the recorded one is looked at and unblocked only inside ppoll, so a
// signal between the two still ends the wait. False when a stop signal came.
bool waitForWriter(int fd)
{
    const sigset_t stops = stopSignalSet();
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &stops, &before);
    sigset_t waiting = before;
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigdelset(&waiting, signal);
    bool ready = false;
    while (recordedSignal == 0) {
        struct pollfd p {
            fd, POLLIN, 0
        };
        const int n = ppoll(&p, 1, nullptr, &waiting);
        if (n > 0) {
            ready = true;
            break;
        }
        if (n < 0 && errno != EINTR) break;
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return ready;
}

// Without a reader a FIFO does not open for writing without waiting
// (ENXIO): tried again every 20 ms until a reader comes or a stop signal.
int openFifoForWriting(const char* name)
{
    for (;;) {
        const int fd = open(name, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0 || errno != ENXIO) return fd;
        if (recordedSignal != 0) {
            errno = EINTR;
            return -1;
        }
        const struct timespec pause {
            0, 20000000
        };
        nanosleep(&pause, nullptr);
    }
}

bool isFifo(const char* name)
{
    struct stat st;
    return stat(name, &st) == 0 && S_ISFIFO(st.st_mode);
}

}  // namespace

FILE* openFileUnlessStopped(const char* name, bool forWriting)
{
    if (name == nullptr) return nullptr;
    if (forWriting) {
        if (!isFifo(name)) return fopen64(name, "wb");
        const int fd = openFifoForWriting(name);
        if (fd < 0) return nullptr;
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        FILE* file = fdopen(fd, "wb");
        if (file == nullptr) close(fd);
        return file;
    }
    const int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_LARGEFILE);
    if (fd < 0) return nullptr;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode) && !waitForWriter(fd)) {
        close(fd);
        errno = EINTR;
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE* file = fdopen(fd, "rb");
    if (file == nullptr) close(fd);
    return file;
}

}  // namespace velorin
