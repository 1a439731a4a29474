#include "platform/standard_streams.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

namespace {

// Runs body in a child process and returns its exit status (-1 when a signal ended it).
int InChild(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Returns true when fd is open on /dev/null.
bool IsOnDevNull(int fd) {
  struct stat open, null;
  return fstat(fd, &open) == 0 && stat("/dev/null", &null) == 0 && S_ISCHR(open.st_mode) &&
         open.st_rdev == null.st_rdev;
}

// Closed standard descriptors get /dev/null, so the next file opened gets 3 or above; open ones
// are left as they are.
TEST(StandardStreams, ClosedOnesLeadToDevNull) {
  const struct {
    const char* name;
    bool close0, close1, close2;
  } cases[] = {
      {"standard error", false, false, true},
      {"standard input and error", true, false, true},
      {"all three", true, true, true},
      {"none", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int status = InChild([&c]() {
      int pipeFds[2];
      if (pipe(pipeFds) != 0 || dup2(pipeFds[1], 1) != 1) return 10;
      if (c.close0) close(0);
      if (c.close1) close(1);
      if (c.close2) close(2);
      if (!OpenClosedStandardStreams()) return 11;
      if ((c.close0 && !IsOnDevNull(0)) || (c.close1 && !IsOnDevNull(1)) ||
          (c.close2 && !IsOnDevNull(2))) {
        return 12;
      }
      if (!c.close1 && IsOnDevNull(1)) return 13;
      const int next = open("/dev/null", O_RDONLY);
      return next >= 3 ? 0 : 14;
    });
    EXPECT_EQ(status, 0);
  }
}

// A write to a pipe whose reader has gone fails with EPIPE instead of ending the process.
TEST(StandardStreams, BrokenPipeFailsTheWrite) {
  const auto writeToGoneReader = []() {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return 10;
    close(pipeFds[0]);
    const ssize_t written = write(pipeFds[1], "x", 1);
    return written == -1 && errno == EPIPE ? 0 : 11;
  };
  EXPECT_EQ(InChild(writeToGoneReader), -1) << "SIGPIPE ends a process that does not ignore it";
  EXPECT_EQ(InChild([&]() { return PrepareStandardStreams() ? writeToGoneReader() : 12; }), 0);
}

}  // namespace
