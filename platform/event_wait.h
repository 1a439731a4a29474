// A poll() that a quit signal or a child's end cuts short, for a program's one event loop.
#ifndef QUILLON_PLATFORM_EVENT_WAIT_H_
#define QUILLON_PLATFORM_EVENT_WAIT_H_

#include <poll.h>

// Catches SIGCHLD from now on with a handler that only wakes PollUnlessQuit; returns false when
// the system refuses.
bool WakeOnChildEnd();

// Waits as poll() does for the descriptors, at most timeoutMs milliseconds (-1: unbounded);
// returns 0 early when a quit signal (see platform/quit_signals.h) or SIGCHLD comes in, also one
// that came in just before the call (on Linux, ppoll unblocks them atomically; elsewhere the
// wait is cut into steps of 100 ms). Returns the count of ready descriptors, or -1 with errno.
int PollUnlessQuit(struct pollfd* fds, nfds_t count, int timeoutMs);

#endif  // QUILLON_PLATFORM_EVENT_WAIT_H_
