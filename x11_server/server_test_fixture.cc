/*
 * Gives each process test a fresh folder under /tmp, ends by ID every desktop, server and window
 * client the test started through these helpers, and then removes the folder. SetUp skips the test
 * when the machine lacks what these tests need. Desktop and ReadyServer record their process
 * before checking it, so a failed check still leaves that process for TearDown. TearDown kills the
 * servers first, printing a failing test's server log while the folder that holds the log still
 * exists, then the clients and the desktops.
 */
#include "x11_server/server_test_fixture.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <deque>
#include <filesystem>

void ServerTest::SetUp() {
  const std::string missing = MissingForServerTests();
  // A skip returns from SetUp before mkdtemp, so folder_ stays empty, and TearDown checks that
  // before removing anything.
  if (!missing.empty()) GTEST_SKIP() << "skipped: " << missing;
  char pattern[] = "/tmp/qvx11-test.XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  folder_ = pattern;
}

void ServerTest::TearDown() {
  for (ServerProcess& server : servers_) {
    if (HasFailure() && !server.log.empty()) {
      std::cout << "log of QVX11Server " << server.display << ":\n" << ServerLog(server);
    }
    KillServer(&server);
  }
  for (pid_t client : clients_) {
    kill(client, SIGKILL);
    waitpid(client, nullptr, 0);
  }
  for (const TestDesktop& desktop : desktops_) {
    kill(desktop.pid, SIGKILL);
    waitpid(desktop.pid, nullptr, 0);
  }
  if (!folder_.empty()) {
    std::error_code error;
    std::filesystem::remove_all(folder_, error);
  }
}

TestDesktop ServerTest::Desktop(int number, DesktopAccess access) {
  TestDesktop desktop;
  const bool started = StartTestDesktop(number, folder_, access, &desktop);
  // Only a real process ID is kept, because kill with pid 0 in TearDown would signal this whole
  // process group.
  if (desktop.pid > 0) desktops_.push_back(desktop);
  EXPECT_TRUE(started) << "the test desktop :" << number << " did not come up";
  return desktop;
}

ServerProcess& ServerTest::Server(int number, const ServerOptions& options) {
  servers_.push_back(StartServer(number, options, folder_));
  return servers_.back();
}

ServerProcess& ServerTest::ReadyServer(int number, const ServerOptions& options) {
  ServerProcess& server = Server(number, options);
  // EXPECT rather than ASSERT, so the test goes on with the server; the streamed log is read only
  // when the wait fails.
  EXPECT_TRUE(WaitForServer(server, 30)) << ServerLog(server);
  return server;
}

ServerOptions ServerTest::OnDesktop(const TestDesktop& desktop) {
  ServerOptions options;
  options.env = {{"DISPLAY", desktop.display}, {"XAUTHORITY", desktop.xauthority}};
  return options;
}

pid_t ServerTest::Window(const std::string& display, const std::string& name) {
  const pid_t pid = StartWindowClient(display, name, folder_ + "/window-" + name + ".out");
  EXPECT_GT(pid, 0) << "the window client on " << display << " did not get ready: "
                    << ReadFile(folder_ + "/window-" + name + ".out");
  if (pid > 0) clients_.push_back(pid);
  return pid;
}
