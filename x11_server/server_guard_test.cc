// What guards the bundle's display: only this user's clients, the inner server's cookie, the
// display's lock and sockets, the inner server's end with QVX11Server's, and the launcher's own
// way of starting and stopping it.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "bundle/bundle_layout.h"
#include "bundle/companions.h"
#include "display/x11_ready.h"
#include "display/x11_server.h"
#include "platform/held_process.h"
#include "platform/process_state.h"
#include "tests/scoped_env.h"
#include "x11_server/display_claim.h"
#include "x11_server/server_test_fixture.h"

namespace {

// Expects that the user nobody reaches display through none of its ways: xdpyinfo (the
// abstract name first), a setup on the abstract name, and one on the socket path, even with
// the path opened to everyone (then the relay's own check refuses).
void ExpectNobodyRefused(const std::string& display, const std::string& socket) {
  const RunResult info = RunClient("xdpyinfo -display " + display, {}, true);
  EXPECT_NE(info.exitStatus, 0) << display << ": " << info.out;
  const RunResult abstract = RunClient(TestClient() + " setup @" + socket, {}, true);
  EXPECT_EQ(abstract.out, "closed without an answer\n") << display;
  const RunResult path = RunClient(TestClient() + " setup " + socket, {}, true);
  EXPECT_EQ(path.out, "connect: Permission denied\n") << display;
  ASSERT_EQ(chmod(socket.c_str(), 0777), 0);
  const RunResult opened = RunClient(TestClient() + " setup " + socket, {}, true);
  EXPECT_EQ(opened.out, "closed without an answer\n") << display;
  chmod(socket.c_str(), 0700);
}

TEST_F(ServerTest, NobodyIsRefusedOnTheDesktopAndWithoutOne) {
  const TestDesktop desktop = Desktop(5);
  ServerProcess& onDesktop = ReadyServer(71, OnDesktop(desktop));
  struct stat info;
  ASSERT_EQ(stat("/tmp/.X11-unix/X71", &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ExpectNobodyRefused(":71", "/tmp/.X11-unix/X71");
  EXPECT_NE(ServerLog(onDesktop).find("QVX11Server: :71 refused a connection of user 65534: only user 0 may use it\n"),
            std::string::npos)
      << ServerLog(onDesktop);
  // This user still gets through.
  EXPECT_EQ(RunClient("xdpyinfo -display :71 > /dev/null").exitStatus, 0);

  ServerProcess& hidden = ReadyServer(72);
  ExpectNobodyRefused(":72", "/tmp/.X11-unix/X72");
  // The inner Xvfb demands its cookie of everyone, this user included.
  pid_t innerPid = 0;
  const int inner = InnerDisplayFromLog(ServerLog(hidden), &innerPid);
  ASSERT_GT(inner, 0) << ServerLog(hidden);
  const std::string innerDisplay = ":" + std::to_string(inner);
  EXPECT_NE(RunClient("xdpyinfo -display " + innerDisplay, {}, true).exitStatus, 0);
  EXPECT_NE(RunClient("xdpyinfo -display " + innerDisplay).exitStatus, 0);
  const RunResult direct = RunClient(TestClient() + " setup /tmp/.X11-unix/X" + std::to_string(inner));
  EXPECT_EQ(direct.out, "answer 0\n");
  // Its cookie file is gone.
  EXPECT_TRUE(RunClient("ls -d /tmp/qvx11-auth.* 2>/dev/null").out.empty());
  EXPECT_EQ(RunClient("xdpyinfo -display :72 > /dev/null").exitStatus, 0);
}

TEST_F(ServerTest, ASigkillTakesTheInnerServerAlong) {
  ServerProcess& server = ReadyServer(73);
  pid_t inner = 0;
  const int innerDisplay = InnerDisplayFromLog(ServerLog(server), &inner);
  ASSERT_GT(innerDisplay, 0) << ServerLog(server);
  ASSERT_TRUE(IsAlive(inner));
  const pid_t window = Window(":73", "quillon-hidden-window");
  KillServer(&server);
  EXPECT_TRUE(WaitUntilGone(inner, 10)) << "the inner server outlived QVX11Server";
  EXPECT_TRUE(WaitUntilGone(window, 10)) << "the client's connection stayed open";
  ReadyServer(73);
  EXPECT_EQ(RunClient("xdpyinfo -display :73 > /dev/null").exitStatus, 0);
}

TEST_F(ServerTest, AnInnerServerThatEndsEndsQVX11ServerToo) {
  ServerProcess& server = ReadyServer(74);
  pid_t inner = 0;
  ASSERT_GT(InnerDisplayFromLog(ServerLog(server), &inner), 0);
  kill(inner, SIGKILL);
  EXPECT_EQ(WaitForServerEnd(&server, 10), 1);
  EXPECT_NE(ServerLog(server).find("Xvfb on :20074 ended (signal 9); :74 ends too\n"), std::string::npos)
      << ServerLog(server);
  EXPECT_FALSE(PathExists("/tmp/.X11-unix/X74"));
  EXPECT_FALSE(PathExists("/tmp/.X74-lock"));
}

TEST_F(ServerTest, ALiveLockHoldsTheDisplayAndAStaleOneIsReplaced) {
  // A live process's lock: the display is taken.
  WriteFile("/tmp/.X75-lock", LockFileText(getpid()));
  ServerProcess& refused = Server(75);
  EXPECT_EQ(WaitForServerEnd(&refused, 20), 1);
  EXPECT_NE(ServerLog(refused).find("QVX11Server: :75 cannot be served: display :75 is taken: "
                                    "/tmp/.X75-lock names the live process " + std::to_string(getpid())),
            std::string::npos)
      << ServerLog(refused);
  EXPECT_EQ(ReadFile("/tmp/.X75-lock"), LockFileText(getpid()));
  // An ended process's lock and a socket nobody serves are left by a killed server.
  const pid_t ended = fork();
  if (ended == 0) _exit(0);
  waitpid(ended, nullptr, 0);
  WriteFile("/tmp/.X75-lock", LockFileText(ended));
  DisplayClaim stale;
  std::string why;
  ASSERT_TRUE(ListenOnDisplay(75, &stale, &why)) << why;
  for (int fd : stale.listeners) close(fd);
  ServerProcess& server = ReadyServer(75);
  EXPECT_EQ(ReadFile("/tmp/.X75-lock"), LockFileText(server.pid));
  // An orderly end removes both.
  kill(server.pid, SIGTERM);
  EXPECT_EQ(WaitForServerEnd(&server, 10), 0);
  EXPECT_NE(ServerLog(server).find("QVX11Server: :75 ends on SIGTERM\n"), std::string::npos);
  EXPECT_FALSE(PathExists("/tmp/.X11-unix/X75"));
  EXPECT_FALSE(PathExists("/tmp/.X75-lock"));
}

TEST_F(ServerTest, ADisplayAnotherServerAnswersOnIsTaken) {
  ReadyServer(76);
  std::filesystem::remove("/tmp/.X76-lock");
  ServerProcess& second = Server(76);
  EXPECT_EQ(WaitForServerEnd(&second, 20), 1);
  EXPECT_NE(ServerLog(second).find("QVX11Server: :76 cannot be served: another process holds the "
                                   "abstract socket name /tmp/.X11-unix/X76\n"),
            std::string::npos)
      << ServerLog(second);
  EXPECT_EQ(RunClient("xdpyinfo -display :76 > /dev/null").exitStatus, 0);
}

TEST_F(ServerTest, TheLauncherStartsItInItsBundleAndKillsIt) {
  // A bundle's MacOS folder with the bundle's pidof and this QVX11Server, started by the
  // launchers' own command and stopped by their SIGKILL.
  const std::string contents = folder_ + "/Test.app/Contents";
  const std::string macos = contents + "/MacOS";
  std::filesystem::create_directories(macos + "/X.app/Contents/MacOS");
  std::filesystem::create_directories(contents + "/Resources/Logs");
  std::filesystem::copy_file(QUILLON_PIDOF, macos + "/pidof");
  std::filesystem::copy_file(QVX11SERVER_BINARY, macos + "/X.app/Contents/MacOS/QVX11Server");
  WriteFile(macos + "/X.app/.X11location", "");
  ScopedEnv noDisplay("DISPLAY", "", true);
  ScopedEnv bound("QUILLON_WAIT_SECONDS", "20");
  const HeldProcess server = HoldProcess(StartQVX11(macos, "X.app", ":77"));
  ASSERT_GT(server.pid, 0) << ReadFile(contents + "/Resources/Logs/LastX11.log");
  EXPECT_TRUE(WaitForDisplayToAnswer(":77", server));
  const std::string log = ReadFile(contents + "/Resources/Logs/LastX11.log");
  EXPECT_NE(log.find("QVX11Server: :77 serves a hidden 1920x1080x24 screen of Xvfb (mode auto: DISPLAY is not set)"),
            std::string::npos)
      << log;
  // Only the server itself carries the name QVX11Server among the processes that work in this
  // bundle's MacOS folder (its inner server among them); other bundles' servers may run too.
  const RunResult listed = RunClient("cd " + macos + " && ./pidof QVX11Server");
  std::vector<pid_t> ours;
  std::istringstream lines(listed.out);
  for (std::string line; std::getline(lines, line);) {
    const pid_t pid = static_cast<pid_t>(std::atoi(line.c_str()));
    if (ProcessWorkingFolder(pid) == macos) ours.push_back(pid);
  }
  EXPECT_EQ(ours, std::vector<pid_t>{server.pid}) << listed.out;
  pid_t inner = 0;
  ASSERT_GT(InnerDisplayFromLog(log, &inner), 0);
  StopX11Server(server, macos);
  EXPECT_TRUE(WaitUntilGone(inner, 10));
  EXPECT_FALSE(DoesSocketAnswer("/tmp/.X11-unix/X77"));
}

}  // namespace
