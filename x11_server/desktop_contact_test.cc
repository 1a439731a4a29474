/*
 * Checks the desktop-display helpers without a running display. It covers ProbeDesktop's refusals
 * for an unset, unparsable or own display, and the choice of the Xauthority file from the
 * environment. It also checks the Xauthority addresses a display is looked up under, fed with
 * hand-built TCP targets.
 */
#include "x11_server/desktop_contact.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <cstring>

#include "tests/scoped_env.h"

namespace {

TEST(DesktopProbeTest, ADisplayThatIsNoneOrThisServersOwnIsNoDesktop) {
  const struct {
    const char* display;
    std::string finding;
  } cases[] = {
      {nullptr, "DISPLAY is not set"},
      {"", "DISPLAY is not set"},
      {"wayland-0", "DISPLAY \"wayland-0\" names no display this server can reach"},
      {":57", "DISPLAY names this server's own display :57"},
      {":57.0", "DISPLAY names this server's own display :57.0"},
      {"unix:57", "DISPLAY names this server's own display unix:57"},
  };
  for (const auto& c : cases) {
    DisplayContact contact;
    // Display 57 plays this server's own, so ":57", ":57.0" and "unix:57" all count as it, while
    // "wayland-0" fails to parse as any display.
    const DesktopProbe probe = ProbeDesktop(c.display, 57, 1, &contact);
    EXPECT_FALSE(probe.answers) << c.finding;
    EXPECT_EQ(probe.finding, c.finding);
  }
}

TEST(DesktopProbeTest, TheCookieFileIsXauthorityElseTheHomeFolders) {
  {
    ScopedEnv file("XAUTHORITY", "/run/user/1000/xauth_abc");
    EXPECT_EQ(XauthorityPath(), "/run/user/1000/xauth_abc");
  }
  // From here XAUTHORITY gives no usable path, so the file falls back to the HOME folder plus
  // "/.Xauthority".
  ScopedEnv noFile("XAUTHORITY", "", true);
  ScopedEnv home("HOME", "/home/someone");
  EXPECT_EQ(XauthorityPath(), "/home/someone/.Xauthority");
}

// Returns a resolved TCP target of an IPv4 address.
SocketTarget Ipv4Target(const char* address) {
  SocketTarget target;
  // The storage is filled as a sockaddr_in so that family checks such as IsTcpTarget see AF_INET;
  // inet_pton writes the address bytes in network order.
  auto* in = reinterpret_cast<struct sockaddr_in*>(&target.address);
  in->sin_family = AF_INET;
  inet_pton(AF_INET, address, &in->sin_addr);
  target.length = sizeof(*in);
  return target;
}

TEST(DesktopProbeTest, EachDisplayIsLookedUpUnderItsAddressesAsLibxcbDoes) {
  const std::vector<XauthAddress> local =
      XauthAddressesFor(ParseDisplay(":0"), {}, "box");
  ASSERT_EQ(local.size(), 1u);
  EXPECT_EQ(local[0].family, kFamilyLocal);
  EXPECT_EQ(local[0].address, "box");
  EXPECT_EQ(XauthAddressesFor(ParseDisplay("/private/tmp/x/org.xquartz:0"), {}, "box")[0].family,
            kFamilyLocal);
  // The loopback counts as this host; another address is listed as itself.
  const std::vector<XauthAddress> tcp = XauthAddressesFor(
      ParseDisplay("somewhere:10"), {Ipv4Target("127.0.0.1"), Ipv4Target("10.1.2.3")}, "box");
  ASSERT_EQ(tcp.size(), 2u);
  EXPECT_EQ(tcp[0].family, kFamilyLocal);
  EXPECT_EQ(tcp[0].address, "box");
  EXPECT_EQ(tcp[1].family, kFamilyInternet);
  EXPECT_EQ(tcp[1].address, std::string("\x0a\x01\x02\x03", 4));
}

}  // namespace
