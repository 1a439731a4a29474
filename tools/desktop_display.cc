/*
 * Decides whether the X display named by DISPLAY can be reached now. DisplaySocketOf turns the
 * DISPLAY text into either a Unix socket path or a TCP host and port. NoDesktopDisplayReason then
 * tries a connection there, using ConnectErrorOf for a path and the local TCP helper otherwise. It
 * turns a failing errno into a readable reason, and returns "" when the connection succeeded.
 */
#include "tools/desktop_display.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "display/x11_ready.h"

namespace {

// Returns 0 when a TCP connection to host and port succeeds within two seconds, otherwise the
// errno that tells why not (EHOSTUNREACH when the host has no address, ETIMEDOUT past the bound).
int TcpConnectErrorOf(const std::string& host, int port) {
  struct addrinfo hints = {};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  struct addrinfo* addresses = nullptr;
  // Any lookup failure, whatever code getaddrinfo gives, is reported as EHOSTUNREACH.
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &addresses) != 0) return EHOSTUNREACH;
  int error = EHOSTUNREACH;
  // Addresses are tried until one connects; error keeps the last failure, so with several
  // addresses the reason names the final one.
  for (struct addrinfo* a = addresses; a != nullptr && error != 0; a = a->ai_next) {
    // The socket is nonblocking so connect returns EINPROGRESS instead of waiting; poll then
    // bounds the wait at 2000 ms.
    const int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) {
      error = errno;
      continue;
    }
    error = connect(fd, a->ai_addr, a->ai_addrlen) == 0 ? 0 : errno;
    if (error == EINPROGRESS) {
      struct pollfd wait = {fd, POLLOUT, 0};
      const int ready = poll(&wait, 1, 2000);
      socklen_t length = sizeof error;
      // Being writable only means the attempt has ended; SO_ERROR holds its outcome, 0 on success
      // or a code such as ECONNREFUSED.
      if (ready == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
      if (ready == 0) error = ETIMEDOUT;
      if (ready < 0) error = errno;
    }
    close(fd);
  }
  freeaddrinfo(addresses);
  return error;
}

}  // namespace

std::optional<DisplaySocket> DisplaySocketOf(const std::string& display, const std::string& socketFolder) {
  // A path such as launchd gives is the socket itself; there is no display number to parse.
  if (!display.empty() && display[0] == '/') return DisplaySocket{display, "", 0};
  // The last colon is used so that a bracketed IPv6 host like [::1] keeps its own colons.
  const std::string::size_type colon = display.rfind(':');
  if (colon == std::string::npos) return std::nullopt;
  std::string host = display.substr(0, colon);
  const std::string rest = display.substr(colon + 1);
  const std::string number = rest.substr(0, rest.find('.'));
  // At most five digits keeps stoi within int. ":123456" is refused, and a screen after "." is
  // dropped: ":12.1" uses 12.
  if (number.empty() || number.size() > 5 || number.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  if (host.empty() || host == "unix") return DisplaySocket{socketFolder + "/X" + number, "", 0};
  // Brackets are stripped so getaddrinfo receives a bare address: "[::1]:2" gives host ::1, port
  // 6002.
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  // Display N over TCP is port 6000 + N, so "localhost:10.0" gives 6010.
  return DisplaySocket{"", host, 6000 + std::stoi(number)};
}

std::string NoDesktopDisplayReason(const char* display, const std::string& socketFolder) {
  if (display == nullptr || display[0] == '\0') return "DISPLAY is not set";
  const std::string named = display;
  const std::optional<DisplaySocket> socket = DisplaySocketOf(named, socketFolder);
  if (!socket) return "DISPLAY=" + named + " names no X display";
  const int error = socket->path.empty() ? TcpConnectErrorOf(socket->host, socket->port)
                                         : ConnectErrorOf(socket->path);
  if (error == 0) return "";
  const std::string where = socket->path.empty() ? socket->host + " port " + std::to_string(socket->port)
                                                 : socket->path;
  return "DISPLAY=" + named + " does not answer (no X server accepts a connection on " + where + ": " +
         std::strerror(error) + ")";
}
