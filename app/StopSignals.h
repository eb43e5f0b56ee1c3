// Orderly ends on SIGINT, SIGTERM and SIGHUP: the handlers only record the
// signal; the console driver looks at it between samples, finishes what it
// writes, makes the output whole and exits with 128 + the signal number. A
// second such signal ends the program at once (the default action), for a
// run that waits on an input that delivers nothing. Opening a FIFO waits
// for its other end only until the first signal (openFileUnlessStopped).
#pragma once

#include <cstdio>

namespace velorin {

// Installs the handlers (restarting interrupted system calls, so that the
// current read or write completes).
void installStopSignalHandlers();

// Blocks (or unblocks) the stop signals in the calling thread; threads it
// creates meanwhile inherit the block, so that the signals reach the thread
// that looks at them and interrupt no other thread's waits.
void blockStopSignals(bool block);

// The signal that asked the program to stop, or 0.
int stopSignal();

// Forgets a recorded signal (for tests).
void clearStopSignal();

// Opens a file for reading ("rb") or writing ("wb", created or emptied) as
// fopen does, except that waiting for the other end of a FIFO (a writer
// for the input, a reader for the output) ends at the first stop signal:
// null then, with errno EINTR. Call it with the stop signals unblocked.
FILE* openFileUnlessStopped(const char* name, bool forWriting);

// The exit code of a run that a signal stopped.
inline int stopExitCode(int signal)
{
    return 128 + signal;
}

}  // namespace velorin
