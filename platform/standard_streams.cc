/*
 * Readies descriptors 0 to 2 and SIGPIPE: each closed standard descriptor gets /dev/null, lowest
 * first, then SIGPIPE is set to be ignored.
 */
#include "platform/standard_streams.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

bool OpenClosedStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    // An open descriptor is skipped, and so is one for which fcntl fails with anything other than
    // EBADF.
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is this one, as every lower one is open by now.
    int opened = open("/dev/null", O_RDWR);
    while (opened < 0 && errno == EINTR) opened = open("/dev/null", O_RDWR);
    if (opened < 0) return false;
    if (opened != fd) {
      const int moved = dup2(opened, fd);
      close(opened);
      if (moved != fd) return false;
    }
  }
  return true;
}

bool IgnoreBrokenPipes() {
  struct sigaction action = {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  return sigaction(SIGPIPE, &action, nullptr) == 0;
}

bool PrepareStandardStreams() {
  const bool opened = OpenClosedStandardStreams();
  // Both steps run even when the first fails, so SIGPIPE is ignored either way.
  const bool ignored = IgnoreBrokenPipes();
  return opened && ignored;
}
