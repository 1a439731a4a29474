/*
 * Decides whether the X display named by DISPLAY can be used. ProbeDesktop turns away an unset or
 * unparsable name and this server's own display. MakeDesktopContact resolves the display's socket
 * targets and looks in the Xauthority file for a cookie under the addresses libxcb would use.
 * TrySetup connects, sends an X11 connection setup and tells success from refusal by the answer's
 * first byte. Each outcome leaves a readable finding in DesktopProbe, and the contact filled by
 * ProbeDesktop keeps the targets and cookie.
 */
#include "x11_server/desktop_contact.h"

#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "bundle/text_file.h"
#include "platform/abstract_socket.h"
#include "platform/wait_bound.h"
#include "x11_server/x11_setup.h"

namespace {

// Returns true for 127.0.0.0/8 and ::1.
bool IsLoopback(const struct sockaddr_storage& address) {
  if (address.ss_family == AF_INET) {
    const auto* in = reinterpret_cast<const struct sockaddr_in*>(&address);
    return (ntohl(in->sin_addr.s_addr) >> 24) == 127;
  }
  if (address.ss_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const struct sockaddr_in6*>(&address);
    return IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr);
  }
  return false;
}

// Writes all of bytes to the blocking socket fd; false when it fails.
bool WriteAll(int fd, const std::string& bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
    // An interrupted write is retried, and a write of zero bytes counts as failure so the loop
    // cannot spin.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    written += static_cast<std::size_t>(n);
  }
  return true;
}

// Reads what the server answers to a setup, up to its first 8 bytes and a failure's reason,
// waiting until deadline; "" when nothing came.
std::string ReadAnswer(int fd, std::chrono::steady_clock::time_point deadline) {
  std::string answer;
  char buffer[512];
  while (true) {
    // Enough once the kind is known and a failure's reason is whole.
    if (answer.size() >= 8) {
      if (answer[0] != 0) return answer;
      if (answer.size() >= 8u + static_cast<uint8_t>(answer[1])) return answer;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // When the deadline has passed, whatever came so far is returned and the caller judges it.
    if (left.count() <= 0) return answer;
    struct pollfd wait = {fd, POLLIN, 0};
    const int ready = poll(&wait, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return answer;
    const ssize_t n = read(fd, buffer, sizeof(buffer));
    if (n < 0 && errno == EINTR) continue;
    // End of stream or a read error also returns the partial answer.
    if (n <= 0) return answer;
    answer.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace

std::string XauthorityPath() {
  const char* file = std::getenv("XAUTHORITY");
  // XAUTHORITY is used first, then $HOME/.Xauthority, then the home folder from the password
  // entry; empty values are skipped, and "" means none was found.
  if (file != nullptr && file[0] != '\0') return file;
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return std::string(home) + "/.Xauthority";
  const struct passwd* user = getpwuid(geteuid());
  if (user != nullptr && user->pw_dir != nullptr) return std::string(user->pw_dir) + "/.Xauthority";
  return "";
}

std::vector<XauthAddress> XauthAddressesFor(const DisplayAddress& address,
                                            const std::vector<SocketTarget>& targets,
                                            const std::string& hostName) {
  std::vector<XauthAddress> addresses;
  // Any display reached other than by TCP is looked up under the host name with the local family.
  if (address.kind != DisplayKind::kTcp) {
    addresses.push_back({kFamilyLocal, hostName});
    return addresses;
  }
  for (const SocketTarget& target : targets) {
    // As libxcb does: a display on the loopback is listed under the host's own name.
    if (IsLoopback(target.address)) {
      addresses.push_back({kFamilyLocal, hostName});
    } else if (target.address.ss_family == AF_INET) {
      const auto* in = reinterpret_cast<const struct sockaddr_in*>(&target.address);
      // IPv4 addresses are stored as their 4 raw network-order bytes, IPv6 as 16; other families
      // add no entry.
      addresses.push_back(
          {kFamilyInternet, std::string(reinterpret_cast<const char*>(&in->sin_addr), 4)});
    } else if (target.address.ss_family == AF_INET6) {
      const auto* in6 = reinterpret_cast<const struct sockaddr_in6*>(&target.address);
      addresses.push_back(
          {kFamilyInternet6, std::string(reinterpret_cast<const char*>(&in6->sin6_addr), 16)});
    }
  }
  return addresses;
}

std::string HostName() {
  char name[256] = "";
  if (gethostname(name, sizeof(name)) != 0) return "";
  // gethostname may leave a truncated name without its terminator, so the last byte is forced to
  // one.
  name[sizeof(name) - 1] = '\0';
  return name;
}

DisplayContact MakeDesktopContact(const std::string& display, std::string* problem) {
  DisplayContact contact;
  contact.display = display;
  const DisplayAddress address = ParseDisplay(display);
  contact.targets =
      ResolveEndpoints(DisplayEndpoints(address, HasAbstractSocketNames()), problem);
  const std::string file = XauthorityPath();
  // With no path or an unreadable file, the contact has no cookie and the setup is sent without
  // authorization; at most kXauthorityReadLimit bytes are read.
  const std::optional<std::string> bytes =
      file.empty() ? std::nullopt : ReadRegularFile(file, kXauthorityReadLimit);
  if (bytes) {
    const std::optional<std::string> cookie =
        FindCookie(ParseXauthority(*bytes), XauthAddressesFor(address, contact.targets, HostName()),
                   std::to_string(address.number));
    if (cookie) {
      contact.authName = kMitMagicCookie;
      contact.authData = *cookie;
    }
  }
  return contact;
}

DesktopProbe TrySetup(const DisplayContact& contact, double seconds) {
  DesktopProbe probe;
  const std::string& name = contact.display;
  // The deadline is fixed before connecting, so reading the answer only gets the time the
  // connection left over.
  const auto deadline = DeadlineAfter(seconds);
  int error = 0;
  const int fd = ConnectToFirst(contact.targets, seconds, &error);
  if (fd < 0) {
    probe.finding = name + " does not answer (" + ErrorText(error) + ")";
    return probe;
  }
  // 'l' asks for little-endian byte order, and 11, 0 is protocol version 11.0.
  const std::string setup = ComposeClientSetup('l', 11, 0, contact.authName, contact.authData);
  const std::string answer = WriteAll(fd, setup) ? ReadAnswer(fd, deadline) : "";
  close(fd);
  if (answer.empty()) {
    probe.finding = name + " does not answer a connection setup";
    return probe;
  }
  if (SetupAnswerOf(static_cast<uint8_t>(answer[0])) == SetupAnswer::kSuccess) {
    probe.answers = true;
    probe.finding = name + " answers";
    return probe;
  }
  std::string reason = SetupAnswerReason(answer);
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) reason.pop_back();
  probe.finding = name + " refuses the connection" + (reason.empty() ? "" : ": " + reason);
  return probe;
}

DesktopProbe ProbeDesktop(const char* display, int ownDisplay, double seconds,
                          DisplayContact* contact) {
  DesktopProbe probe;
  if (display == nullptr || display[0] == '\0') {
    probe.finding = "DISPLAY is not set";
    return probe;
  }
  const std::string name = display;
  const DisplayAddress address = ParseDisplay(name);
  if (address.kind == DisplayKind::kInvalid) {
    probe.finding = "DISPLAY \"" + name + "\" names no display this server can reach";
    return probe;
  }
  // A DISPLAY naming this server's own display is turned away, so the server never probes itself.
  if (IsSameLocalDisplay(address, ownDisplay)) {
    probe.finding = "DISPLAY names this server's own display " + name;
    return probe;
  }
  std::string problem;
  *contact = MakeDesktopContact(name, &problem);
  if (contact->targets.empty()) {
    probe.finding = name + " cannot be reached: " + problem;
    return probe;
  }
  probe = TrySetup(*contact, seconds);
  // When no cookie was found, any failed probe names the Xauthority path it searched.
  if (!probe.answers && contact->authName.empty()) {
    probe.finding += " (" + XauthorityPath() + " holds no cookie for it)";
  }
  return probe;
}
