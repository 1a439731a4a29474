#include "tools/bounded_run.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/quit_signals.h"
#include "platform/wait_bound.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Returns the ID of /bin/sh -c command started as the leader of a new process group, with the
// default signal mask and SIGPIPE action; -1 (said on standard error) when it cannot start.
pid_t StartInOwnGroup(const std::string& command) {
  posix_spawnattr_t attributes;
  int error = posix_spawnattr_init(&attributes);
  if (error != 0) {
    std::fprintf(stderr, "quillon-bundle: /bin/sh could not be started: %s\n", std::strerror(error));
    return -1;
  }
  sigset_t none;
  sigemptyset(&none);
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  error = posix_spawnattr_setsigmask(&attributes, &none);
  if (error == 0) error = posix_spawnattr_setsigdefault(&attributes, &pipe);
  if (error == 0) error = posix_spawnattr_setpgroup(&attributes, 0);
  if (error == 0) {
    error = posix_spawnattr_setflags(
        &attributes, static_cast<short>(POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
  }
  char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>(command.c_str()), nullptr};
  pid_t shell = -1;
  if (error == 0) error = posix_spawn(&shell, "/bin/sh", nullptr, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) {
    std::fprintf(stderr, "quillon-bundle: /bin/sh could not be started: %s\n", std::strerror(error));
    return -1;
  }
  return shell;
}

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
  if (command.find('\0') != std::string::npos) {
    std::fprintf(stderr, "A command holding a NUL byte was not run: %s\n", command.c_str());
    return end;
  }
  const pid_t child = StartInOwnGroup(command);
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
