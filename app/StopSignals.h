// Orderly ends on SIGINT, SIGTERM and SIGHUP: the handlers only record the
// signal; the console driver looks at it between samples, finishes what it
// writes, makes the output whole and exits with 128 + the signal number. A
// second such signal ends the program at once (the default action), for a
// run that waits on an input that delivers nothing.
#pragma once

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

// The exit code of a run that a signal stopped.
inline int stopExitCode(int signal) { return 128 + signal; }

}  // namespace velorin
