/*
 * Parses DISPLAY texts into a DisplayAddress, turns one into the endpoints a client tries, and
 * gives the fixed socket and lock paths of a local display number. ParseDisplay splits at the last
 * colon and reads the display number, dropping any screen part, through a bounded decimal reader.
 * It then classifies the host part by its form. DisplayEndpoints maps each kind to abstract, path
 * or TCP endpoints in the order they are tried. All of it is pure string work.
 */
#include "x11_server/display_address.h"

namespace {

// Returns the decimal number text holds, at most kHighestDisplayNumber; -1 for anything else.
int DecimalNumber(const std::string& text) {
  // Five digits at most keeps the sum far from int overflow; "59536" passes this length test but
  // fails the limit below, while "123456" is refused here.
  if (text.empty() || text.size() > 5) return -1;
  int number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    number = number * 10 + (c - '0');
  }
  return number <= kHighestDisplayNumber ? number : -1;
}

// Returns the display number of "D" or "D.S" (S decimal too), or -1.
int NumberOfDisplayPart(const std::string& part) {
  const std::string::size_type dot = part.find('.');
  if (dot == std::string::npos) return DecimalNumber(part);
  const std::string screen = part.substr(dot + 1);
  // The screen must be non-empty digits, so ":0." and ":0.a" fail, but its value is dropped:
  // ":12.1" gives 12.
  if (screen.empty() || screen.find_first_not_of("0123456789") != std::string::npos) return -1;
  return DecimalNumber(part.substr(0, dot));
}

}  // namespace

DisplayAddress ParseDisplay(const std::string& display) {
  DisplayAddress address;
  // The last colon is taken, so a bracketed IPv6 host such as "[::1]:4" keeps its own colons in
  // the host part, while "host::0" leaves "host:" and is refused below.
  const std::string::size_type colon = display.rfind(':');
  if (colon == std::string::npos) return address;
  const int number = NumberOfDisplayPart(display.substr(colon + 1));
  if (number < 0) return address;
  std::string host = display.substr(0, colon);
  address.number = number;
  if (host.empty() || host == "unix") {
    address.kind = DisplayKind::kLocal;
  } else if (host[0] == '/') {
    address.kind = DisplayKind::kSocketPath;
    // The number is rebuilt without the screen: "/path/org.xquartz:0.0" gives the socket
    // "/path/org.xquartz:0".
    address.socketPath = host + ":" + std::to_string(number);
  } else if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    address.kind = DisplayKind::kTcp;
    address.host = host.substr(1, host.size() - 2);
  } else if (host.find_first_of(":/[] \t") == std::string::npos) {
    // "host::D" (DECnet) and bare IPv6 forms are not served.
    address.kind = DisplayKind::kTcp;
    address.host = host;
  }
  // A host matching no branch (a relative path, a space, a stray colon or bracket) leaves kind
  // kInvalid; resetting the number means an invalid address never carries one.
  if (address.kind == DisplayKind::kInvalid) address.number = -1;
  return address;
}

int LocalDisplayNumber(const std::string& display) {
  if (display.size() < 2 || display[0] != ':') return -1;
  return DecimalNumber(display.substr(1));
}

std::string LocalSocketPath(int number) { return "/tmp/.X11-unix/X" + std::to_string(number); }

std::string LocalLockPath(int number) { return "/tmp/.X" + std::to_string(number) + "-lock"; }

bool IsSameLocalDisplay(const DisplayAddress& address, int number) {
  return address.kind == DisplayKind::kLocal && address.number == number;
}

std::vector<DisplayEndpoint> DisplayEndpoints(const DisplayAddress& address, bool withAbstract) {
  std::vector<DisplayEndpoint> endpoints;
  switch (address.kind) {
    case DisplayKind::kLocal:
      if (withAbstract) {
        endpoints.push_back({DisplayEndpoint::Kind::kAbstract, LocalSocketPath(address.number), 0});
      }
      endpoints.push_back({DisplayEndpoint::Kind::kPath, LocalSocketPath(address.number), 0});
      break;
    case DisplayKind::kSocketPath:
      endpoints.push_back({DisplayEndpoint::Kind::kPath, address.socketPath, 0});
      break;
    case DisplayKind::kTcp:
      // The port is 6000 + D, which kHighestDisplayNumber keeps at most 65535.
      endpoints.push_back({DisplayEndpoint::Kind::kTcp, address.host, 6000 + address.number});
      break;
    case DisplayKind::kInvalid:
      break;
  }
  return endpoints;
}
