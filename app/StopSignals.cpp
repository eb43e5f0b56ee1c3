#include "app/StopSignals.h"

#include <csignal>
#include <initializer_list>
#include <pthread.h>

namespace velorin {

namespace {

volatile sig_atomic_t recordedSignal = 0;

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
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
}

void blockStopSignals(bool block)
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&set, signal);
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

}  // namespace velorin
