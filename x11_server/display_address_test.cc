/*
 * Table-checks ParseDisplay over the local, socket-path, bracketed-IPv6 and plain-host forms and
 * the texts it must reject. It then checks the endpoint lists DisplayEndpoints builds, and the
 * helpers for this server's own display number, socket path and lock path.
 */
#include "x11_server/display_address.h"

#include <gtest/gtest.h>

namespace {

TEST(DisplayAddressTest, TakesEveryDisplayFormApart) {
  // Each row lists every field a result must have; rejected rows expect number -1 with empty host
  // and path, which ParseDisplay ensures by resetting the number.
  const struct {
    const char* display;
    DisplayKind kind;
    int number;
    const char* host;
    const char* socketPath;
  } cases[] = {
      {":0", DisplayKind::kLocal, 0, "", ""},
      {":12.1", DisplayKind::kLocal, 12, "", ""},
      {"unix:3", DisplayKind::kLocal, 3, "", ""},
      {"unix:3.0", DisplayKind::kLocal, 3, "", ""},
      {"/private/tmp/com.apple.launchd.AbC/org.xquartz:0", DisplayKind::kSocketPath, 0, "",
       "/private/tmp/com.apple.launchd.AbC/org.xquartz:0"},
      {"/private/tmp/com.apple.launchd.AbC/org.xquartz:0.0", DisplayKind::kSocketPath, 0, "",
       "/private/tmp/com.apple.launchd.AbC/org.xquartz:0"},
      {"localhost:10.0", DisplayKind::kTcp, 10, "localhost", ""},
      {"127.0.0.1:2", DisplayKind::kTcp, 2, "127.0.0.1", ""},
      {"[::1]:4", DisplayKind::kTcp, 4, "::1", ""},
      {":59535", DisplayKind::kLocal, 59535, "", ""},
      {"", DisplayKind::kInvalid, -1, "", ""},
      {":", DisplayKind::kInvalid, -1, "", ""},
      {":x", DisplayKind::kInvalid, -1, "", ""},
      {":0.", DisplayKind::kInvalid, -1, "", ""},
      {":0.a", DisplayKind::kInvalid, -1, "", ""},
      {":59536", DisplayKind::kInvalid, -1, "", ""},
      {":-1", DisplayKind::kInvalid, -1, "", ""},
      {"0", DisplayKind::kInvalid, -1, "", ""},
      {"host::0", DisplayKind::kInvalid, -1, "", ""},
      {"relative/path:0", DisplayKind::kInvalid, -1, "", ""},
      {"wayland-0", DisplayKind::kInvalid, -1, "", ""},
  };
  for (const auto& c : cases) {
    const DisplayAddress address = ParseDisplay(c.display);
    // Streaming the display text names the failing row in the test output.
    EXPECT_EQ(address.kind, c.kind) << c.display;
    EXPECT_EQ(address.number, c.number) << c.display;
    EXPECT_EQ(address.host, c.host) << c.display;
    EXPECT_EQ(address.socketPath, c.socketPath) << c.display;
  }
}

TEST(DisplayAddressTest, ALocalDisplayIsTriedByItsAbstractNameFirst) {
  using Kind = DisplayEndpoint::Kind;
  // With withAbstract true a local display yields the abstract name and then the path, both the
  // same text "/tmp/.X11-unix/X7"; for the abstract one it is the name after the NUL byte.
  std::vector<DisplayEndpoint> endpoints = DisplayEndpoints(ParseDisplay(":7"), true);
  ASSERT_EQ(endpoints.size(), 2u);
  EXPECT_EQ(endpoints[0].kind, Kind::kAbstract);
  EXPECT_EQ(endpoints[0].name, "/tmp/.X11-unix/X7");
  EXPECT_EQ(endpoints[1].kind, Kind::kPath);
  EXPECT_EQ(endpoints[1].name, "/tmp/.X11-unix/X7");
  endpoints = DisplayEndpoints(ParseDisplay(":7"), false);
  ASSERT_EQ(endpoints.size(), 1u);
  EXPECT_EQ(endpoints[0].kind, Kind::kPath);
  endpoints = DisplayEndpoints(ParseDisplay("localhost:10.0"), true);
  ASSERT_EQ(endpoints.size(), 1u);
  EXPECT_EQ(endpoints[0].kind, Kind::kTcp);
  // Display 10 over TCP gives port 6000 + 10.
  EXPECT_EQ(endpoints[0].port, 6010);
  // An unparsable text has kind kInvalid, which yields no endpoints at all.
  EXPECT_TRUE(DisplayEndpoints(ParseDisplay("nonsense"), true).empty());
}

TEST(DisplayAddressTest, OwnDisplayNumbersAndPaths) {
  EXPECT_EQ(LocalDisplayNumber(":57"), 57);
  // LocalDisplayNumber accepts only ":N"; a screen part or a missing colon gives -1, whereas
  // ParseDisplay accepts both ":57.0" and "unix:57".
  EXPECT_EQ(LocalDisplayNumber(":57.0"), -1);
  EXPECT_EQ(LocalDisplayNumber("57"), -1);
  EXPECT_EQ(LocalDisplayNumber(":"), -1);
  EXPECT_EQ(LocalSocketPath(57), "/tmp/.X11-unix/X57");
  EXPECT_EQ(LocalLockPath(57), "/tmp/.X57-lock");
  EXPECT_TRUE(IsSameLocalDisplay(ParseDisplay(":57.0"), 57));
  EXPECT_TRUE(IsSameLocalDisplay(ParseDisplay("unix:57"), 57));
  // The same number reached over TCP is not the same local display; only kind kLocal counts.
  EXPECT_FALSE(IsSameLocalDisplay(ParseDisplay("localhost:57"), 57));
  EXPECT_FALSE(IsSameLocalDisplay(ParseDisplay(":0"), 57));
}

}  // namespace
