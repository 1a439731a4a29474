/*
 * Turns display endpoints into connectable socket addresses and connects to them within a time
 * limit. ResolveEndpoints builds abstract and path Unix addresses and resolves TCP hosts into one
 * target per address, noting a failure in *problem. StartConnection opens a non-blocking socket
 * and starts connect. ConnectToFirst walks the targets in order and waits for a pending connect
 * with poll. It returns the first connected descriptor, switched back to blocking mode.
 */
#include "x11_server/display_socket.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <arpa/inet.h>
#include <poll.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/abstract_socket.h"

namespace {

// Returns the printable form of an IPv4 or IPv6 address.
std::string AddressText(const struct sockaddr* address) {
  // The text stays empty for any other family, so such a label carries no address text.
  char text[INET6_ADDRSTRLEN] = "";
  if (address->sa_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const struct sockaddr_in*>(address)->sin_addr, text,
              sizeof(text));
  } else if (address->sa_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const struct sockaddr_in6*>(address)->sin6_addr, text,
              sizeof(text));
  }
  return text;
}

}  // namespace

bool MakeNonBlockingAndCloseOnExec(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0 &&
         fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}

std::vector<SocketTarget> ResolveEndpoints(const std::vector<DisplayEndpoint>& endpoints,
                                           std::string* problem) {
  std::vector<SocketTarget> targets;
  // *problem ends up holding only the last failing endpoint's reason, and it can be set even when
  // other endpoints still produce targets.
  problem->clear();
  for (const DisplayEndpoint& endpoint : endpoints) {
    SocketTarget target;
    if (endpoint.kind == DisplayEndpoint::Kind::kAbstract) {
      target.length = MakeAbstractSocketAddress(
          endpoint.name, reinterpret_cast<struct sockaddr_un*>(&target.address));
      // A length of 0 means no abstract address could be made here; the endpoint is then skipped
      // without setting a problem.
      if (target.length == 0) continue;
      target.label = "abstract " + endpoint.name;
      targets.push_back(target);
    } else if (endpoint.kind == DisplayEndpoint::Kind::kPath) {
      auto* address = reinterpret_cast<struct sockaddr_un*>(&target.address);
      // Room is needed for the terminating NUL copied below, so a path of exactly sizeof(sun_path)
      // bytes is refused.
      if (endpoint.name.size() >= sizeof(address->sun_path)) {
        *problem = "the socket path " + endpoint.name + " is too long";
        continue;
      }
      address->sun_family = AF_UNIX;
      std::memcpy(address->sun_path, endpoint.name.c_str(), endpoint.name.size() + 1);
      // The whole struct size is passed rather than the path length; the copied NUL ends the path.
      target.length = static_cast<socklen_t>(sizeof(struct sockaddr_un));
      target.label = endpoint.name;
      targets.push_back(target);
    } else {
      struct addrinfo hints = {};
      hints.ai_family = AF_UNSPEC;
      hints.ai_socktype = SOCK_STREAM;
      struct addrinfo* found = nullptr;
      const std::string port = std::to_string(endpoint.port);
      const int status = getaddrinfo(endpoint.name.c_str(), port.c_str(), &hints, &found);
      if (status != 0) {
        *problem = "the host " + endpoint.name + " cannot be resolved (" + gai_strerror(status) + ")";
        continue;
      }
      for (struct addrinfo* at = found; at != nullptr; at = at->ai_next) {
        // Each resolved address becomes its own target, so a host with both IPv4 and IPv6
        // addresses is tried once per address, in resolver order.
        if (at->ai_addrlen > sizeof(target.address)) continue;
        SocketTarget resolved;
        std::memcpy(&resolved.address, at->ai_addr, at->ai_addrlen);
        resolved.length = at->ai_addrlen;
        resolved.label = AddressText(at->ai_addr) + " port " + port;
        targets.push_back(resolved);
      }
      freeaddrinfo(found);
    }
  }
  return targets;
}

bool IsTcpTarget(const SocketTarget& target) {
  return target.address.ss_family == AF_INET || target.address.ss_family == AF_INET6;
}

StartedConnection StartConnection(const SocketTarget& target) {
  StartedConnection started;
  const int fd = socket(target.address.ss_family, SOCK_STREAM, 0);
  if (fd < 0) {
    started.error = errno;
    return started;
  }
  if (!MakeNonBlockingAndCloseOnExec(fd)) {
    started.error = errno;
    close(fd);
    return started;
  }
  if (IsTcpTarget(target)) {
    // X11 requests are small and answered at once; Nagle's delay would hold them back.
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
  }
  int result;
  do {
    result = connect(fd, reinterpret_cast<const struct sockaddr*>(&target.address), target.length);
  } while (result != 0 && errno == EINTR);
  if (result == 0) {
    started.fd = fd;
    return started;
  }
  // A non-blocking connect that cannot finish at once reports EINPROGRESS; the caller must wait
  // for writability and then read the outcome with ConnectionResult.
  if (errno == EINPROGRESS) {
    started.fd = fd;
    started.inProgress = true;
    return started;
  }
  // A Unix socket whose queue is full says EAGAIN; it counts as refusing, like any other error.
  started.error = errno;
  close(fd);
  return started;
}

int ConnectionResult(int fd) {
  int error = 0;
  socklen_t size = sizeof(error);
  // SO_ERROR holds the pending connect's outcome, 0 on success; a failing getsockopt reports its
  // own errno instead.
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return errno;
  return error;
}

int ConnectToFirst(const std::vector<SocketTarget>& targets, double seconds, int* error) {
  *error = ENOENT;
  for (const SocketTarget& target : targets) {
    StartedConnection started = StartConnection(target);
    if (started.fd < 0) {
      *error = started.error;
      continue;
    }
    if (started.inProgress) {
      struct pollfd wait = {started.fd, POLLOUT, 0};
      int ready;
      do {
        // The limit applies to each target separately, so n pending targets can take up to n times
        // seconds; for example, 1.5 seconds becomes a 1500 ms wait.
        ready = poll(&wait, 1, static_cast<int>(seconds * 1000));
      } while (ready < 0 && errno == EINTR);
      // Both a poll timeout (0) and a poll that fails for a reason other than EINTR count as
      // ETIMEDOUT.
      const int result = ready > 0 ? ConnectionResult(started.fd) : ETIMEDOUT;
      if (result != 0) {
        *error = result;
        close(started.fd);
        continue;
      }
    }
    const int flags = fcntl(started.fd, F_GETFL);
    // The descriptor goes back to blocking mode so the caller reads and writes without handling
    // EAGAIN; if F_GETFL fails it stays non-blocking.
    if (flags >= 0) fcntl(started.fd, F_SETFL, flags & ~O_NONBLOCK);
    *error = 0;
    return started.fd;
  }
  return -1;
}

std::string ErrorText(int error) { return std::strerror(error); }
