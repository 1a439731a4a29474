#include "tools/bounded_run.h"

#include <signal.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "bundle/shell.h"
#include "platform/quit_signals.h"
#include "platform/wait_bound.h"

namespace {

using Clock = std::chrono::steady_clock;

// Returns true once child has ended (its wait status in *status, -1 when it cannot be waited
// for), looking until deadline; false when it still runs then, or at once on a quit signal
// when stopOnQuit.
bool WaitUntil(pid_t child, Clock::time_point deadline, bool stopOnQuit, int* status) {
  while (true) {
    const pid_t got = waitpid(child, status, WNOHANG);
    if (got == child) return true;
    if (got < 0 && errno != EINTR) {
      *status = -1;
      return true;
    }
    const Clock::time_point now = Clock::now();
    if (now >= deadline || (stopOnQuit && QuitSignal() != 0)) return false;
    // A look a few times a second: the run lasts minutes, and its end is seen soon enough.
    const double left = std::chrono::duration<double>(deadline - now).count();
    if (stopOnQuit) {
      PauseUnlessQuit(std::min(0.2, left));
    } else {
      struct timespec pause = {0, 50 * 1000 * 1000};
      nanosleep(&pause, nullptr);
    }
  }
}

}  // namespace

BoundedRunEnd RunWithinBound(const std::string& command, double seconds, double endSeconds) {
  BoundedRunEnd end;
  const pid_t child = StartShellInOwnGroup(command, "quillon-bundle: ");
  if (child < 0) return end;
  if (WaitUntil(child, DeadlineAfter(seconds), true, &end.status)) return end;
  end.quit = QuitSignal() != 0;
  end.overBound = !end.quit;
  // The child is not reaped yet, so its ID cannot have passed to another process.
  kill(child, SIGTERM);
  if (WaitUntil(child, DeadlineAfter(endSeconds), false, &end.status)) return end;
  kill(child, SIGKILL);
  end.killed = true;
  while (waitpid(child, &end.status, 0) < 0) {
    if (errno != EINTR) {
      end.status = -1;
      break;
    }
  }
  return end;
}
