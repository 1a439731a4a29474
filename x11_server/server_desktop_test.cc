// QVX11Server in desktop mode against a test desktop that demands its cookie: real X clients on
// :N without any cookie, a native client that passes descriptors, two servers at once, a TCP
// desktop, and what a SIGKILL leaves.
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "x11_server/server_test_fixture.h"

namespace {

TEST_F(ServerTest, ClientsWithoutACookieReachTheDesktopThroughTheRelay) {
  const TestDesktop desktop = Desktop(5);
  ServerProcess& server = ReadyServer(57, OnDesktop(desktop));
  EXPECT_NE(ServerLog(server).find("QVX11Server: :57 serves the desktop display :5 (mode auto: :5 answers)\n"),
            std::string::npos)
      << ServerLog(server);

  // The desktop's screen, seen through :57 by clients that have no cookie at all.
  RunResult info = RunClient("xdpyinfo -display :57");
  EXPECT_EQ(info.exitStatus, 0) << info.err;
  EXPECT_NE(info.out.find("dimensions:    1234x567 pixels"), std::string::npos) << info.out;
  RunResult root = RunClient("xwininfo -root -display :57");
  EXPECT_NE(root.out.find("Width: 1234"), std::string::npos) << root.out << root.err;
  // A property set through :57 is the desktop's own.
  RunResult set = RunClient("xprop -root -display :57 -f QUILLON_RELAY 8s -set QUILLON_RELAY through-57");
  EXPECT_EQ(set.exitStatus, 0) << set.err;
  RunResult seen = RunClient("xprop -root -display :5 QUILLON_RELAY", {{"XAUTHORITY", desktop.xauthority}});
  EXPECT_NE(seen.out.find("\"through-57\""), std::string::npos) << seen.out << seen.err;
  // Without the relay the desktop refuses the same clients.
  EXPECT_NE(RunClient("xdpyinfo -display :5 > /dev/null").exitStatus, 0);

  // A window made through :57 is a window of the desktop.
  Window(":57", "quillon-relay-window");
  EXPECT_TRUE(DesktopShowsWindow(desktop, "quillon-relay-window"));
}

TEST_F(ServerTest, DescriptorsPassBothWaysThroughTheRelay) {
  const TestDesktop desktop = Desktop(5);
  ReadyServer(58, OnDesktop(desktop));
  const RunResult shm = RunClient(TestClient() + " shm", {{"DISPLAY", ":58"}});
  EXPECT_EQ(shm.exitStatus, 0) << shm.out << shm.err;
  EXPECT_NE(shm.out.find("shm: ok"), std::string::npos) << shm.out;
}

TEST_F(ServerTest, TwoServersRelayToOneDesktop) {
  const TestDesktop desktop = Desktop(5);
  ReadyServer(61, OnDesktop(desktop));
  ReadyServer(62, OnDesktop(desktop));
  for (const char* display : {":61", ":62"}) {
    const RunResult info = RunClient(std::string("xdpyinfo -display ") + display);
    EXPECT_NE(info.out.find("dimensions:    1234x567 pixels"), std::string::npos) << display << info.err;
  }
  Window(":61", "quillon-first");
  Window(":62", "quillon-second");
  EXPECT_TRUE(DesktopShowsWindow(desktop, "quillon-first"));
  EXPECT_TRUE(DesktopShowsWindow(desktop, "quillon-second"));
}

TEST_F(ServerTest, ATcpDesktopIsReachedWithItsCookie) {
  const TestDesktop desktop = Desktop(7, DesktopAccess::kCookieTcp);
  for (const std::string& display : {std::string("localhost:7.0"), std::string("127.0.0.1:7")}) {
    ServerOptions options = OnDesktop(desktop);
    options.env["DISPLAY"] = display;
    ServerProcess& server = ReadyServer(63, options);
    EXPECT_NE(ServerLog(server).find(":63 serves the desktop display " + display), std::string::npos)
        << ServerLog(server);
    const RunResult info = RunClient("xdpyinfo -display :63");
    EXPECT_NE(info.out.find("dimensions:    1234x567 pixels"), std::string::npos) << info.err;
    KillServer(&server);
  }
}

TEST_F(ServerTest, WithoutACookieForItTheDesktopIsAskedWithoutOne) {
  // A desktop that admits local users by themselves, and no Xauthority file at all.
  const TestDesktop desktop = Desktop(6, DesktopAccess::kLocalUsers);
  ServerOptions options;
  options.env = {{"DISPLAY", ":6"}, {"XAUTHORITY", folder_ + "/none"}};
  ServerProcess& server = ReadyServer(79, options);
  EXPECT_NE(ServerLog(server).find(":79 serves the desktop display :6 (mode auto: :6 answers)"),
            std::string::npos)
      << ServerLog(server);
  const RunResult info = RunClient("xdpyinfo -display :79");
  EXPECT_NE(info.out.find("dimensions:    1234x567 pixels"), std::string::npos) << info.err;
}

TEST_F(ServerTest, ASigkillClosesEveryRelayedConnectionAndLeavesTheDisplayFree) {
  const TestDesktop desktop = Desktop(5);
  ServerProcess& server = ReadyServer(59, OnDesktop(desktop));
  const pid_t window = Window(":59", "quillon-killed-window");
  ASSERT_TRUE(DesktopShowsWindow(desktop, "quillon-killed-window"));
  kill(server.pid, SIGKILL);
  waitpid(server.pid, nullptr, 0);
  server.pid = 0;
  // The client's connection ends, and with the desktop's connection the window goes.
  int status = 0;
  const auto start = std::chrono::steady_clock::now();
  while (waitpid(window, &status, WNOHANG) != window &&
         std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_FALSE(IsAlive(window)) << "the client's connection stayed open";
  if (!IsAlive(window)) clients_.erase(std::remove(clients_.begin(), clients_.end(), window), clients_.end());
  bool gone = false;
  for (int i = 0; i < 100 && !gone; ++i, std::this_thread::sleep_for(std::chrono::milliseconds(50))) {
    gone = !DesktopShowsWindow(desktop, "quillon-killed-window");
  }
  EXPECT_TRUE(gone) << "the desktop still shows the window";
  // The killed server's socket and lock are stale: a new server takes the display.
  ServerProcess& again = ReadyServer(59, OnDesktop(desktop));
  EXPECT_EQ(RunClient("xdpyinfo -display :59 > /dev/null").exitStatus, 0) << ServerLog(again);
}

}  // namespace
