// The fixture of the QVX11Server process tests: a private folder, and every process a test
// starts (test desktops, servers, clients) ended by its ID when the test ends.
#ifndef QUILLON_X11_SERVER_SERVER_TEST_FIXTURE_H_
#define QUILLON_X11_SERVER_SERVER_TEST_FIXTURE_H_

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "x11_server/server_test_env.h"

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts a test desktop on number (failing the test when it does not come up).
  TestDesktop Desktop(int number, DesktopAccess access = DesktopAccess::kCookie);

  // Starts QVX11Server on number with options; the test ends it.
  ServerProcess& Server(int number, const ServerOptions& options = ServerOptions());

  // Starts QVX11Server on number and waits until it takes clients (failing the test otherwise).
  ServerProcess& ReadyServer(int number, const ServerOptions& options = ServerOptions());

  // Returns options for a server on the desktop, with its DISPLAY and cookie file.
  static ServerOptions OnDesktop(const TestDesktop& desktop);

  // Starts the window client on display and keeps it for the end of the test.
  pid_t Window(const std::string& display, const std::string& name);

  std::string folder_;
  std::vector<TestDesktop> desktops_;
  std::deque<ServerProcess> servers_;  // a deque: references to its entries stay valid
  std::vector<pid_t> clients_;
};

#endif  // QUILLON_X11_SERVER_SERVER_TEST_FIXTURE_H_
