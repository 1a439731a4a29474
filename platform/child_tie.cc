#include "platform/child_tie.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#if defined(__linux__)
#include <sys/prctl.h>
#endif

bool TieChildToParent(pid_t parent, const char* name) {
#if defined(__linux__)
  prctl(PR_SET_NAME, name, 0, 0, 0);
  if (prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0) return false;
  // A parent that ended before the request was made sends nothing: the child has been handed
  // to another process by now.
  return getppid() == parent;
#else
  (void)name;
  return getppid() == parent;
#endif
}

pid_t StartChildWatcher(pid_t child) {
#if defined(__linux__)
  (void)child;
  return 0;
#else
  if (child <= 0) return -1;
  int ends[2];
  if (pipe(ends) != 0) return -1;
  // Only this process holds the writing end; its end, however it comes, closes it.
  fcntl(ends[1], F_SETFD, FD_CLOEXEC);
  const std::string script = "read -r _; kill -KILL " + std::to_string(child);
  const pid_t watcher = fork();
  if (watcher == 0) {
    close(ends[1]);
    if (dup2(ends[0], 0) != 0) _exit(127);
    if (ends[0] != 0) close(ends[0]);
    execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(ends[0]);
  if (watcher < 0) {
    close(ends[1]);
    return -1;
  }
  // The writing end stays open, unused, until this process ends.
  return watcher;
#endif
}

void StopChildWatcher(pid_t watcher) {
  if (watcher <= 0) return;
  kill(watcher, SIGKILL);
  while (waitpid(watcher, nullptr, 0) < 0 && errno == EINTR) {
  }
}
