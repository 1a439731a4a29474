// The desktop display check: where each DISPLAY form is tried, and real sockets that answer or
// do not (a Unix socket in a folder of the test's own, a TCP port on the loopback address).
#include "tools/desktop_display.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "tests/fixture.h"

namespace {

TEST(DesktopDisplay, WhereEachFormIsServed) {
  const struct {
    const char* display;
    const char* path;
    const char* host;
    int port;
  } cases[] = {
      {":0", "/s/X0", "", 0},
      {":12.1", "/s/X12", "", 0},
      {"unix:3", "/s/X3", "", 0},
      {"localhost:10.0", "", "localhost", 6010},
      {"[::1]:2", "", "::1", 6002},
      {"/private/tmp/com.apple.launchd.x/org.xquartz:0", "/private/tmp/com.apple.launchd.x/org.xquartz:0", "", 0},
  };
  for (const auto& c : cases) {
    const std::optional<DisplaySocket> socket = DisplaySocketOf(c.display, "/s");
    ASSERT_TRUE(socket) << c.display;
    EXPECT_EQ(socket->path, c.path) << c.display;
    EXPECT_EQ(socket->host, c.host) << c.display;
    EXPECT_EQ(socket->port, c.port) << c.display;
  }
  for (const char* none : {"", "0", ":", ":x", "host:", ":123456", "wayland-0"}) {
    EXPECT_EQ(DisplaySocketOf(none, "/s"), std::nullopt) << none;
  }
}

// Returns a socket of family bound to address and listening; -1 on failure.
int Listen(const sockaddr* address, socklen_t size) {
  const int fd = socket(address->sa_family, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  if (bind(fd, address, size) != 0 || listen(fd, 4) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

TEST_F(BundleTest, OnlyADisplayThatAcceptsAConnectionCounts) {
  const std::string folder = bundle.root;
  EXPECT_EQ(NoDesktopDisplayReason(nullptr, folder), "DISPLAY is not set");
  EXPECT_EQ(NoDesktopDisplayReason("", folder), "DISPLAY is not set");
  EXPECT_EQ(NoDesktopDisplayReason("wayland-0", folder), "DISPLAY=wayland-0 names no X display");
  EXPECT_EQ(NoDesktopDisplayReason(":7", folder),
            "DISPLAY=:7 does not answer (no X server accepts a connection on " + folder + "/X7: No such file or directory)");

  // A socket that a server listens on answers; once the server has gone, the file is left and refuses.
  sockaddr_un unixAddress = {};
  unixAddress.sun_family = AF_UNIX;
  const std::string path = folder + "/X7";
  std::strncpy(unixAddress.sun_path, path.c_str(), sizeof unixAddress.sun_path - 1);
  const int server = Listen(reinterpret_cast<sockaddr*>(&unixAddress), sizeof unixAddress);
  ASSERT_GE(server, 0);
  EXPECT_EQ(NoDesktopDisplayReason(":7.0", folder), "");
  close(server);
  EXPECT_EQ(NoDesktopDisplayReason(":7", folder),
            "DISPLAY=:7 does not answer (no X server accepts a connection on " + folder + "/X7: Connection refused)");

  // TCP: a display number whose port 6000 + N a listener holds on the loopback address.
  sockaddr_in tcpAddress = {};
  tcpAddress.sin_family = AF_INET;
  tcpAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int tcp = Listen(reinterpret_cast<sockaddr*>(&tcpAddress), sizeof tcpAddress);
  ASSERT_GE(tcp, 0);
  socklen_t size = sizeof tcpAddress;
  ASSERT_EQ(getsockname(tcp, reinterpret_cast<sockaddr*>(&tcpAddress), &size), 0);
  const int port = ntohs(tcpAddress.sin_port);
  ASSERT_GT(port, 6000);
  const std::string display = "127.0.0.1:" + std::to_string(port - 6000);
  EXPECT_EQ(NoDesktopDisplayReason(display.c_str(), folder), "");
  close(tcp);
  EXPECT_EQ(NoDesktopDisplayReason(display.c_str(), folder),
            "DISPLAY=" + display + " does not answer (no X server accepts a connection on 127.0.0.1 port " +
                std::to_string(port) + ": Connection refused)");
}

}  // namespace
