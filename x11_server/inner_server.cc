#include "x11_server/inner_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "display/display_choice.h"
#include "display/x11_ready.h"
#include "platform/abstract_socket.h"
#include "platform/child_tie.h"
#include "platform/quit_signals.h"
#include "platform/random_bytes.h"
#include "platform/wait_bound.h"
#include "x11_server/desktop_contact.h"
#include "x11_server/display_address.h"
#include "x11_server/display_socket.h"
#include "x11_server/server_log.h"
#include "x11_server/x11_setup.h"
#include "x11_server/xauthority.h"

namespace {

using Clock = std::chrono::steady_clock;

// The cookie's length, as xauth and X servers make them.
constexpr std::size_t kCookieBytes = 16;

// The process name a child takes between fork and exec.
constexpr char kChildName[] = "qvx11-child";

// A private folder holding the inner server's Xauthority file, removed with it.
struct AuthFolder {
  std::string folder;
  std::string file;
};

// Removes the Xauthority file and its folder.
void RemoveAuthFolder(AuthFolder* auth) {
  if (!auth->file.empty()) unlink(auth->file.c_str());
  if (!auth->folder.empty()) rmdir(auth->folder.c_str());
  auth->file.clear();
  auth->folder.clear();
}

// Writes an Xauthority file for display m with cookie into a new 0700 folder; false with *why.
bool WriteAuthFile(int m, const std::string& cookie, AuthFolder* auth, std::string* why) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/qvx11-auth.XXXXXX";
  if (mkdtemp(&pattern[0]) == nullptr) {
    *why = "cannot make a private folder for the X server's cookie (" + std::string(std::strerror(errno)) + ")";
    return false;
  }
  auth->folder = pattern;
  auth->file = pattern + "/Xauthority";
  XauthEntry entry;
  entry.family = kFamilyLocal;
  entry.address = HostName();
  entry.number = std::to_string(m);
  entry.name = kMitMagicCookie;
  entry.data = cookie;
  const std::string bytes = ComposeXauthorityEntry(entry);
  const int fd = open(auth->file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  const bool written = fd >= 0 && write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  const int error = errno;
  if (fd >= 0 && close(fd) != 0) {
    RemoveAuthFolder(auth);
    *why = "cannot write the X server's cookie file (" + std::string(std::strerror(errno)) + ")";
    return false;
  }
  if (!written) {
    RemoveAuthFolder(auth);
    *why = "cannot write the X server's cookie file (" + std::string(std::strerror(error)) + ")";
    return false;
  }
  return true;
}

// Returns the short name of mode's server for the log.
std::string ServerName(X11Mode mode, const std::string& program) {
  if (mode == X11Mode::kHidden) return "Xvfb";
  if (mode == X11Mode::kBoxed) return "Xephyr";
  return program;
}

// Returns "exit status N" or "signal N" for a wait status.
std::string DescribeStatus(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

// Returns true when child has ended, without reaping it (its ID stays its own meanwhile).
bool HasChildEnded(pid_t child) {
  siginfo_t info;
  std::memset(&info, 0, sizeof(info));
  if (waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
    return errno == ECHILD;
  }
  return info.si_pid == child;
}

// Reaps the ended child after stopping its watcher; returns its wait status.
int ReapChild(InnerServer* server) {
  StopChildWatcher(server->watcher);
  server->watcher = 0;
  int status = 0;
  while (waitpid(server->pid, &status, 0) < 0 && errno == EINTR) {
  }
  server->pid = 0;
  return status;
}

// Forks and execs words with readyFd left open in the child; returns the child's ID or -1.
pid_t StartChild(const std::vector<std::string>& words, int readyFd) {
  std::vector<char*> argv;
  for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child == 0) {
    if (!TieChildToParent(parent, kChildName)) _exit(127);
    // The pipe's end is the one descriptor the server inherits on purpose.
    fcntl(readyFd, F_SETFD, 0);
    signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return child;
}

// Makes the server's first connection, with its cookie, so that it reads its Xauthority file
// while that is there; then removes the file, and makes sure that the server refuses a client
// without the cookie and still takes one with it (an X server notices the file's removal at the
// next connection and keeps the cookies it has; it says once in the log that it cannot open it).
// Fills server->contact; false with *why when the server does not take the cookie. A server that
// admits a client without it is named in a warning line.
bool TakeFirstConnection(int m, const std::string& cookie, Clock::time_point deadline,
                         AuthFolder* auth, InnerServer* server, std::string* why) {
  const std::string display = ":" + std::to_string(m);
  std::string problem;
  server->contact.display = display;
  server->contact.targets = ResolveEndpoints(
      DisplayEndpoints(ParseDisplay(display), HasAbstractSocketNames()), &problem);
  server->contact.authName = kMitMagicCookie;
  server->contact.authData = cookie;
  const double left = std::chrono::duration<double>(deadline - Clock::now()).count();
  const DesktopProbe first = TrySetup(server->contact, left > 1 ? left : 1);
  RemoveAuthFolder(auth);
  if (!first.answers) {
    *why = server->name + " did not take a connection with its cookie: " + first.finding;
    return false;
  }
  DisplayContact bare = server->contact;
  bare.authName.clear();
  bare.authData.clear();
  if (TrySetup(bare, 5).answers) {
    LogLine("warning: " + server->name + " on " + display +
            " admits clients without its cookie; only the relay's check of the user guards it");
  }
  const DesktopProbe again = TrySetup(server->contact, 5);
  if (!again.answers) {
    *why = server->name + " no longer takes its cookie once its cookie file is gone: " + again.finding;
    return false;
  }
  return true;
}

// What one start on display m came to.
enum class StartResult { kReady, kEndedAtStart, kFailed };

// Starts the server on display m and waits for its ready line.
StartResult StartOn(X11Mode mode, const std::string& program, const ScreenSize& screen, int m,
                    Clock::time_point deadline, InnerServer* server, std::string* why) {
  std::string cookie(kCookieBytes, '\0');
  if (!FillWithRandomBytes(&cookie[0], cookie.size())) {
    *why = "cannot make a cookie: the system gave no random bytes";
    return StartResult::kFailed;
  }
  AuthFolder auth;
  if (!WriteAuthFile(m, cookie, &auth, why)) return StartResult::kFailed;
  int ends[2];
  if (pipe(ends) != 0) {
    *why = "cannot make a pipe (" + std::string(std::strerror(errno)) + ")";
    RemoveAuthFolder(&auth);
    return StartResult::kFailed;
  }
  fcntl(ends[0], F_SETFD, FD_CLOEXEC);
  fcntl(ends[1], F_SETFD, FD_CLOEXEC);
  const std::vector<std::string> words =
      ComposeInnerServerWords(mode, program, m, auth.file, ends[1], screen);
  const pid_t child = StartChild(words, ends[1]);
  const int forkError = errno;
  close(ends[1]);
  if (child < 0) {
    close(ends[0]);
    RemoveAuthFolder(&auth);
    *why = "cannot start " + program + " (" + std::strerror(forkError) + ")";
    return StartResult::kFailed;
  }
  server->pid = child;
  server->display = m;
  server->name = ServerName(mode, program);
  server->watcher = StartChildWatcher(child);
  // The server writes its display number and a line feed once it takes connections.
  std::string said;
  bool pipeEnded = false;
  StartResult result = StartResult::kFailed;
  while (true) {
    if (said.find('\n') != std::string::npos) {
      result = std::atoi(said.c_str()) == m ? StartResult::kReady : StartResult::kFailed;
      if (result == StartResult::kFailed) {
        *why = server->name + " said it is ready on \"" + said.substr(0, said.find('\n')) +
               "\", not on :" + std::to_string(m);
      }
      break;
    }
    if (HasChildEnded(child)) {
      const int status = ReapChild(server);
      *why = server->name + " ended at its start on :" + std::to_string(m) + " (" +
             DescribeStatus(status) + ")";
      result = StartResult::kEndedAtStart;
      break;
    }
    if (QuitSignal() != 0) {
      *why = server->name + " was not ready yet when a quit signal came in";
      break;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      *why = server->name + (pipeEnded ? " closed its ready pipe without saying it is ready on :"
                                       : " did not get ready on :") +
             std::to_string(m) + " within " + std::to_string(static_cast<int>(WaitBoundSeconds())) + " s";
      break;
    }
    // Short steps, so that an end of the server and a quit are seen soon. Once the pipe has
    // ended (the server is ending, or closed it), only the server's state is looked at.
    struct pollfd wait = {pipeEnded ? -1 : ends[0], POLLIN, 0};
    const int step = left.count() < 20 ? static_cast<int>(left.count()) : 20;
    if (poll(&wait, 1, pipeEnded ? step : std::min(step * 5, static_cast<int>(left.count()))) > 0) {
      char buffer[64];
      const ssize_t n = read(ends[0], buffer, sizeof(buffer));
      if (n > 0 && said.size() < 64) said.append(buffer, static_cast<std::size_t>(n));
      if (n == 0) pipeEnded = true;
    }
  }
  close(ends[0]);
  if (result == StartResult::kReady &&
      !TakeFirstConnection(m, cookie, deadline, &auth, server, why)) {
    result = StartResult::kFailed;
  }
  // -noreset keeps the server from reading the file again at a reset.
  RemoveAuthFolder(&auth);
  if (result != StartResult::kReady) StopInnerServer(server);
  return result;
}

}  // namespace

std::vector<std::string> ComposeInnerServerWords(X11Mode mode, const std::string& program, int m,
                                                 const std::string& authFile, int displayFd,
                                                 const ScreenSize& screen) {
  std::vector<std::string> words = {program, ":" + std::to_string(m), "-auth", authFile,
                                    "-nolisten", "tcp", "-noreset", "-displayfd",
                                    std::to_string(displayFd)};
  if (mode == X11Mode::kHidden) {
    words.insert(words.end(), {"-screen", "0", ScreenWithDepth(screen)});
  } else if (mode == X11Mode::kBoxed) {
    words.insert(words.end(), {"-screen", ScreenWithoutDepth(screen), "-resizeable"});
  }
  return words;
}

bool IsInnerDisplayFree(int m) {
  if (IsDisplayTaken(m, "/tmp")) return false;
  std::string problem;
  const std::vector<SocketTarget> abstract = ResolveEndpoints(
      {{DisplayEndpoint::Kind::kAbstract, LocalSocketPath(m), 0}}, &problem);
  if (abstract.empty()) return true;
  int error = 0;
  const int fd = ConnectToFirst(abstract, 1, &error);
  if (fd < 0) return true;
  close(fd);
  return false;
}

int ChooseInnerDisplay(int from) {
  for (int m = from; m < from + 100 && m <= kHighestDisplayNumber; ++m) {
    if (IsInnerDisplayFree(m)) return m;
  }
  return -1;
}

bool StartInnerServer(X11Mode mode, const std::string& program, const ScreenSize& screen,
                      int ownDisplay, InnerServer* server, std::string* why) {
  const Clock::time_point deadline = DeadlineAfter(WaitBoundSeconds());
  int from = ownDisplay + kInnerDisplayOffset;
  for (int attempt = 0; attempt < kInnerServerTries; ++attempt) {
    const int m = ChooseInnerDisplay(from);
    if (m < 0) {
      *why = "no free inner display from :" + std::to_string(from) + " on";
      return false;
    }
    const StartResult result = StartOn(mode, program, screen, m, deadline, server, why);
    if (result == StartResult::kReady) return true;
    if (result == StartResult::kFailed) return false;
    LogLine(*why + "; trying the next display");
    from = m + 1;
  }
  *why = ServerName(mode, program) + " ended at its start " + std::to_string(kInnerServerTries) +
         " times; see its lines above";
  return false;
}

std::string InnerServerEnded(InnerServer* server) {
  if (server->pid <= 0 || !HasChildEnded(server->pid)) return "";
  const int status = ReapChild(server);
  return server->name + " on :" + std::to_string(server->display) + " ended (" +
         DescribeStatus(status) + ")";
}

void StopInnerServer(InnerServer* server) {
  if (server->pid <= 0) return;
  kill(server->pid, SIGTERM);
  const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(2);
  while (!HasChildEnded(server->pid) && Clock::now() < giveUp) {
    struct timespec pause = {0, 10 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  if (!HasChildEnded(server->pid)) kill(server->pid, SIGKILL);
  ReapChild(server);
}
