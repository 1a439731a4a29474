/*
 * Sets up and drives the world of the QVX11Server tests. UsePrivateTmpAndNetwork moves the test
 * process, once, into its own mount and network namespaces with a fresh /tmp, and
 * MissingForServerTests checks that along with the programs the tests need. The other functions
 * start cookie-guarded Xvfb desktops and QVX11Server processes, poll them until they answer or
 * end, run shell clients with a controlled environment, and read facts back from the logs.
 * Processes are polled by pid and reaped with waitpid; a ServerProcess's pid drops to 0 once it
 * has been collected.
 */
#include "x11_server/server_test_env.h"

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "bundle/shell.h"
#include "display/x11_ready.h"
#include "platform/process_state.h"
#include "platform/programs.h"

namespace {

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Brings the loopback interface of this network namespace up.
bool BringLoopbackUp() {
  // A datagram socket serves only as a handle for the interface ioctls.
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return false;
  struct ifreq request = {};
  std::snprintf(request.ifr_name, sizeof(request.ifr_name), "lo");
  // The flags are read first so that setting IFF_UP keeps the others; the result is true only if
  // both ioctls succeed.
  bool up = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
  request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
  up = up && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
  close(fd);
  return up;
}

// Returns the folder directly below /tmp that holds path ("/tmp/x" for "/tmp/x/y/z"); "" when
// path lies elsewhere.
std::string FolderBelowTmp(const std::string& path) {
  const std::string tmp = "/tmp/";
  if (path.compare(0, tmp.size(), tmp) != 0) return "";
  // "/tmp/abc", with no slash after the name, is returned whole.
  const std::string::size_type slash = path.find('/', tmp.size());
  return slash == std::string::npos ? path : path.substr(0, slash);
}

// The folders below /tmp that the tests need after the fresh tmpfs hides the old /tmp: the ones
// that hold this test program (and with it the build) and the sources, as a checkout there has
// them.
std::vector<std::string> FoldersToKeep() {
  std::vector<std::string> folders;
  char self[4096];
  // readlink does not end the name with a NUL, so its length builds the string; on failure program
  // is empty, which FolderBelowTmp rejects.
  const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
  const std::string program = length > 0 ? std::string(self, static_cast<std::size_t>(length)) : "";
  // __FILE__ is this source's path as compiled; a folder met twice is kept once.
  for (const std::string& path : {program, std::string(__FILE__)}) {
    const std::string folder = FolderBelowTmp(path);
    if (!folder.empty() && std::find(folders.begin(), folders.end(), folder) == folders.end()) {
      folders.push_back(folder);
    }
  }
  return folders;
}

}  // namespace

bool UsePrivateTmpAndNetwork() {
  // The static lambda runs once per process; later calls return its first result, success or
  // failure.
  static const bool inPlace = [] {
    if (unshare(CLONE_NEWNS | CLONE_NEWNET) != 0) return false;
    // Making every mount private keeps the tmpfs and bind mounts below from spreading out of the
    // new namespace.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    // Held open across the new tmpfs, then bound back to their own paths.
    std::vector<std::pair<std::string, int>> kept;
    for (const std::string& folder : FoldersToKeep()) {
      // O_PATH descriptors keep hold of the old folders, which the tmpfs is about to hide.
      const int fd = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (fd >= 0) kept.push_back({folder, fd});
    }
    bool done = mount("tmpfs", "/tmp", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777") == 0;
    for (const auto& [folder, fd] : kept) {
      // The /proc/self/fd path still reaches the hidden folder, so a bind mount puts it back at
      // its own path.
      const std::string held = "/proc/self/fd/" + std::to_string(fd);
      // After the first failure, done stays false and later folders are only closed.
      done = done && mkdir(folder.c_str(), 0755) == 0 &&
             mount(held.c_str(), folder.c_str(), nullptr, MS_BIND | MS_REC, nullptr) == 0;
      close(fd);
    }
    if (!done) return false;
    // The mode given to mkdir is cut by the umask, so chmod sets 01777 exactly: writable by all,
    // with the sticky bit.
    if (mkdir("/tmp/.X11-unix", 01777) != 0 || chmod("/tmp/.X11-unix", 01777) != 0) return false;
    // A new network namespace starts with loopback down; TCP desktops and clients need it up.
    return BringLoopbackUp();
  }();
  return inPlace;
}

// Returns the first missing precondition as a reason, or an empty string when all are met.
std::string MissingForServerTests() {
  if (!UsePrivateTmpAndNetwork()) {
    return "no private /tmp and network namespace here (the tests must run as root on Linux)";
  }
  if (TestClient().empty()) {
    return "the native test client was not built: libxcb-shm is missing (scripts/install-deps build)";
  }
  for (const char* program : {"Xvfb", "xauth", "xdpyinfo", "xprop", "xwininfo", "setpriv"}) {
    if (FindProgramOnPath(program).empty()) {
      return std::string(program) + " is not installed (scripts/install-deps real)";
    }
  }
  return "";
}

bool StartTestDesktop(int number, const std::string& folder, DesktopAccess access,
                      TestDesktop* desktop, const std::string& screen) {
  desktop->number = number;
  desktop->display = ":" + std::to_string(number);
  desktop->xauthority = folder + "/desktop-" + std::to_string(number) + ".xauth";
  // The cookie is 16 random bytes printed as hex digits with spaces and newlines stripped; xauth
  // stores it for this display in the desktop's own file.
  if (RunShellCommand("xauth -q -f " + QuoteForShell(desktop->xauthority) + " add " +
                      desktop->display +
                      " MIT-MAGIC-COOKIE-1 $(od -An -N16 -tx1 /dev/urandom | tr -d ' \\n') 2>/dev/null") != 0) {
    return false;
  }
  RunOptions options;
  options.args = {desktop->display, "-screen", "0", screen, "-noreset"};
  // kLocalUsers starts Xvfb without -auth, so no cookie is asked; every other access kind demands
  // it.
  if (access != DesktopAccess::kLocalUsers) {
    options.args.insert(options.args.end(), {"-auth", desktop->xauthority});
  }
  // Only kCookieTcp listens on TCP; the others are reachable through local sockets alone.
  if (access == DesktopAccess::kCookieTcp) {
    options.args.insert(options.args.end(), {"-listen", "tcp"});
  } else {
    options.args.insert(options.args.end(), {"-nolisten", "tcp"});
  }
  const std::string log = folder + "/desktop-" + std::to_string(number) + ".log";
  desktop->pid = StartProgram(FindProgramOnPath("Xvfb"), "Xvfb", options, log, log);
  const auto start = std::chrono::steady_clock::now();
  // Polls every 50 ms for up to 20 s, giving up early once Xvfb has died.
  while (SecondsSince(start) < 20) {
    if (RunClient("xdpyinfo -display " + desktop->display + " > /dev/null",
                  {{"XAUTHORITY", desktop->xauthority}})
            .exitStatus == 0) {
      return true;
    }
    if (!IsAlive(desktop->pid)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

ServerProcess StartServer(int number, const ServerOptions& options, const std::string& folder) {
  ServerProcess server;
  server.display = ":" + std::to_string(number);
  server.log = folder + "/QVX11Server-" + std::to_string(number) + ".log";
  RunOptions run;
  run.args = {server.display};
  // The server sees none of the test's own display or mode settings, only what options.env gives.
  run.unsetEnv = {"DISPLAY", "XAUTHORITY", "QUILLON_X11_MODE", "QUILLON_X11_SCREEN", "WAYLAND_DISPLAY"};
  run.env = options.env;
  run.workingFolder = options.workingFolder.empty() ? folder : options.workingFolder;
  // Its standard error, which the inner server shares, is the log; what goes to standard output
  // (the inner server's own) is kept apart, as two descriptors of one file would overwrite each other.
  server.pid = StartProgram(QVX11SERVER_BINARY, "QVX11Server", run, server.log + ".out", server.log);
  return server;
}

bool WaitForServer(const ServerProcess& server, double seconds) {
  const auto start = std::chrono::steady_clock::now();
  while (SecondsSince(start) < seconds) {
    if (DoesSocketAnswer(X11SocketPath(server.display))) return true;
    // WNOWAIT notes the exit without reaping it, so WaitForServerEnd can still collect the status.
    if (waitpid(server.pid, nullptr, WNOHANG | WNOWAIT) == server.pid) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

int WaitForServerEnd(ServerProcess* server, double seconds) {
  const auto start = std::chrono::steady_clock::now();
  int status = 0;
  while (SecondsSince(start) < seconds) {
    if (waitpid(server->pid, &status, WNOHANG) == server->pid) {
      // The reaped pid is cleared so KillServer will not signal a pid that may be reused.
      server->pid = 0;
      // -1 stands for death by a signal as well as for a timeout.
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1;
}

std::string ServerLog(const ServerProcess& server) { return ReadFile(server.log); }

void KillServer(ServerProcess* server) {
  if (server->pid <= 0) return;
  kill(server->pid, SIGKILL);
  waitpid(server->pid, nullptr, 0);
  server->pid = 0;
}

RunResult RunClient(const std::string& command, const std::map<std::string, std::string>& env,
                    bool asNobody) {
  RunOptions options;
  options.args = {"-c", command};
  // Clients carry no cookie unless env names a real file; entries in env override this one.
  options.env = {{"XAUTHORITY", "/nonexistent/Xauthority"}};
  for (const auto& [name, value] : env) options.env[name] = value;
  // With DISPLAY unset, each command must name its display itself.
  options.unsetEnv = {"DISPLAY"};
  options.asNobody = asNobody;
  options.limitSeconds = 30;
  return RunProgram("/bin/sh", "sh", options);
}

pid_t StartWindowClient(const std::string& display, const std::string& name,
                        const std::string& outFile) {
  RunOptions options;
  options.args = {"window", name};
  options.env = {{"DISPLAY", display}, {"XAUTHORITY", "/nonexistent/Xauthority"}};
  const pid_t pid = StartProgram(TestClient(), "x11_test_client", options, outFile, outFile + ".err");
  const auto start = std::chrono::steady_clock::now();
  while (SecondsSince(start) < 20) {
    // The client writes "ready" to outFile once its window exists; a client that ends first yields
    // 0.
    if (ReadFile(outFile).find("ready") != std::string::npos) return pid;
    if (waitpid(pid, nullptr, WNOHANG) == pid) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // On timeout the client is killed and reaped, and 0 is returned.
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return 0;
}

bool DesktopShowsWindow(const TestDesktop& desktop, const std::string& name) {
  const RunResult tree = RunClient("xwininfo -root -tree -display " + desktop.display,
                                   {{"XAUTHORITY", desktop.xauthority}});
  // xwininfo prints window names in double quotes, so the quotes keep one name from matching
  // inside a longer one.
  return tree.out.find("\"" + name + "\"") != std::string::npos;
}

int InnerDisplayFromLog(const std::string& log, pid_t* pid) {
  const std::string marker = "ready on the inner display :";
  const std::string::size_type at = log.find(marker);
  if (at == std::string::npos) return -1;
  // For "...ready on the inner display :20072 (process 4242)" this gives 20072 and the pid 4242; 9
  // is the length of "(process ", and atoi stops at the first non-digit.
  const int m = std::atoi(log.c_str() + at + marker.size());
  const std::string::size_type process = log.find("(process ", at);
  *pid = process == std::string::npos ? 0 : static_cast<pid_t>(std::atoi(log.c_str() + process + 9));
  return m;
}

// A pid of 0 or below, as from a failed parse, counts as not alive.
bool IsAlive(pid_t pid) { return pid > 0 && IsProcessRunning(pid); }

bool WaitUntilGone(pid_t pid, double seconds) {
  const auto start = std::chrono::steady_clock::now();
  // Polls every 20 ms until the process is gone or the time is up.
  while (IsAlive(pid)) {
    if (SecondsSince(start) > seconds) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

std::string TestClient() { return X11_TEST_CLIENT_BINARY; }
