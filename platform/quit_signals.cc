#include "platform/quit_signals.h"

#include <signal.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <time.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The one piece of mutable global state: what the signal handler noted.
volatile sig_atomic_t caughtSignal = 0;

const int kQuitSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

// Does nothing: its being caught only wakes sigsuspend when a child ends.
void WakeOnChild(int) {}

void NoteQuitSignal(int number) {
  if (caughtSignal == 0) caughtSignal = number;
}

// Returns a set of the four quit signals.
sigset_t QuitSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int number : kQuitSignals) sigaddset(&set, number);
  return set;
}

// Returns the name of a quit signal.
const char* QuitSignalName(int number) {
  switch (number) {
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    case SIGINT: return "SIGINT";
    default: return "SIGQUIT";
  }
}

// Says in one line on standard error, with errno's text, what a quit signal that cannot be
// watched means for the run.
void ReportUnwatched(const std::string& consequence, int error) {
  std::fprintf(stderr, "%s (%s).\n", consequence.c_str(), std::strerror(error));
}

// Returns seconds as a timespec.
struct timespec TimespecOf(double seconds) {
  const double whole = std::floor(seconds);
  struct timespec pause;
  pause.tv_sec = static_cast<time_t>(whole);
  pause.tv_nsec = static_cast<long>((seconds - whole) * 1e9);
  return pause;
}

// Puts back a signal mask taken from the system itself, which sigprocmask cannot refuse.
void RestoreMask(const sigset_t& old) { sigprocmask(SIG_SETMASK, &old, nullptr); }

// WaitForChildUnlessQuit where the signals cannot be blocked or SIGCHLD caught: looks at the
// child and the note every few milliseconds.
bool PollChildUnlessQuit(pid_t child, int* status) {
  while (true) {
    const pid_t got = waitpid(child, status, WNOHANG);
    if (got == child) return true;
    if (got < 0 && errno != EINTR) {
      *status = -1;
      return true;
    }
    if (caughtSignal != 0) return false;
    struct timespec pause = TimespecOf(0.01);
    nanosleep(&pause, nullptr);
  }
}

}  // namespace

void WatchQuitSignals() {
  struct sigaction action = {};
  action.sa_handler = NoteQuitSignal;
  // Reads and writes in progress go on; the waits here (sigsuspend, pselect) end on the signal
  // whatever this flag says.
  action.sa_flags = SA_RESTART;
  action.sa_mask = QuitSignalSet();
  for (int number : kQuitSignals) {
    struct sigaction old = {};
    // When the old action cannot be learnt, SIGHUP is caught like the others.
    if (number == SIGHUP && sigaction(SIGHUP, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) {
      continue;
    }
    // A signal that cannot be caught (no system refuses these four) keeps its default action:
    // the run goes on, and only a quit by that signal would end it without its clean-up.
    if (sigaction(number, &action, nullptr) != 0) {
      const int error = errno;
      ReportUnwatched(std::string("The quit signal ") + QuitSignalName(number) +
                          " cannot be caught: quitting by it skips the clean-up",
                      error);
    }
  }
  // A launcher started with these signals blocked would never see them.
  sigset_t set = QuitSignalSet();
  if (sigprocmask(SIG_UNBLOCK, &set, nullptr) != 0) {
    ReportUnwatched("The quit signals cannot be unblocked: a quit waits for the run's end", errno);
  }
}

int QuitSignal() { return caughtSignal; }

bool PauseUnlessQuit(double seconds) {
  // The signals stay blocked between the look at the note and the pause, and pselect unblocks
  // them atomically, so a signal that comes in between still ends the pause.
  sigset_t quitSet = QuitSignalSet();
  sigset_t old;
  if (sigprocmask(SIG_BLOCK, &quitSet, &old) != 0) {
    // Without the block (no system refuses it) the pause is a plain one: a quit signal still
    // cuts it short, only one that comes just before it is waited out.
    if (caughtSignal == 0 && seconds > 0) {
      struct timespec pause = TimespecOf(seconds);
      nanosleep(&pause, nullptr);
    }
    return caughtSignal == 0;
  }
  sigset_t during = old;
  for (int number : kQuitSignals) sigdelset(&during, number);
  if (caughtSignal == 0 && seconds > 0) {
    struct timespec pause = TimespecOf(seconds);
    // It ends early (EINTR) on a signal; any other failure ends the pause early too, which
    // every caller, a bounded wait, takes as one more look.
    pselect(0, nullptr, nullptr, nullptr, &pause, &during);
  }
  const bool caught = caughtSignal != 0;
  RestoreMask(old);
  return !caught;
}

bool WaitForChildUnlessQuit(pid_t child, int* status) {
  // SIGCHLD and the quit signals stay blocked while the child and the note are looked at, and
  // sigsuspend unblocks them atomically, so neither an end nor a quit can slip in between.
  sigset_t blocked = QuitSignalSet();
  sigaddset(&blocked, SIGCHLD);
  sigset_t old;
  if (sigprocmask(SIG_BLOCK, &blocked, &old) != 0) return PollChildUnlessQuit(child, status);
  struct sigaction wake = {};
  wake.sa_handler = WakeOnChild;
  wake.sa_flags = SA_NOCLDSTOP | SA_RESTART;
  sigemptyset(&wake.sa_mask);
  struct sigaction oldChild = {};
  if (sigaction(SIGCHLD, &wake, &oldChild) != 0) {
    // Nothing would wake sigsuspend when the child ends: look at it every few milliseconds.
    RestoreMask(old);
    return PollChildUnlessQuit(child, status);
  }
  sigset_t during = old;
  sigdelset(&during, SIGCHLD);
  for (int number : kQuitSignals) sigdelset(&during, number);
  bool ended = false;
  while (true) {
    const pid_t got = waitpid(child, status, WNOHANG);
    if (got == child) {
      ended = true;
      break;
    }
    if (got < 0 && errno != EINTR) {
      *status = -1;
      ended = true;
      break;
    }
    if (caughtSignal != 0) break;
    // It returns (EINTR) once a caught signal has run its handler.
    sigsuspend(&during);
  }
  // Putting back an action that was read from the system itself cannot fail.
  sigaction(SIGCHLD, &oldChild, nullptr);
  RestoreMask(old);
  return ended;
}
