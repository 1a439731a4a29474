/*
 * Lets an event loop wait on descriptors while a quit signal or SIGCHLD ends the wait; the SIGCHLD
 * handler installed by WakeOnChildEnd does nothing but interrupt.
 */
#include "platform/event_wait.h"

#include <signal.h>
#include <time.h>

#include <cerrno>
#include <initializer_list>

#include "platform/quit_signals.h"

namespace {

// Does nothing: its being caught only ends a wait.
void WakeUp(int) {}

}  // namespace

bool WakeOnChildEnd() {
  struct sigaction action = {};
  action.sa_handler = WakeUp;
  // SA_NOCLDSTOP keeps stopped or resumed children from waking the loop.
  action.sa_flags = SA_NOCLDSTOP | SA_RESTART;
  sigemptyset(&action.sa_mask);
  return sigaction(SIGCHLD, &action, nullptr) == 0;
}

int PollUnlessQuit(struct pollfd* fds, nfds_t count, int timeoutMs) {
#if defined(__linux__)
  sigset_t blocked;
  sigemptyset(&blocked);
  for (int number : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGCHLD}) sigaddset(&blocked, number);
  sigset_t old;
  // Blocking the signals first leaves one that arrives after the QuitSignal check pending until
  // ppoll unblocks it, so it cannot slip by unseen.
  if (sigprocmask(SIG_BLOCK, &blocked, &old) != 0) return -1;
  int ready = 0;
  if (QuitSignal() == 0) {
    sigset_t during = old;
    for (int number : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGCHLD}) sigdelset(&during, number);
    // 2500 ms becomes 2 s and 500000000 ns; a negative timeout passes a null bound instead.
    struct timespec bound = {timeoutMs / 1000, static_cast<long>(timeoutMs % 1000) * 1000000L};
    ready = ppoll(fds, count, timeoutMs < 0 ? nullptr : &bound, &during);
    if (ready < 0 && errno == EINTR) ready = 0;
  }
  const int error = errno;
  sigprocmask(SIG_SETMASK, &old, nullptr);
  errno = error;
  return ready;
#else
  if (QuitSignal() != 0) return 0;
  const int step = timeoutMs < 0 || timeoutMs > 100 ? 100 : timeoutMs;
  const int ready = poll(fds, count, step);
  if (ready < 0 && errno == EINTR) return 0;
  return ready;
#endif
}
