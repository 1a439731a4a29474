// Where an X11 display text (a DISPLAY value) leads: a local display by its number, a socket
// path (the macOS launchd form), or a host over TCP. Pure functions.
#ifndef QUILLON_X11_SERVER_DISPLAY_ADDRESS_H_
#define QUILLON_X11_SERVER_DISPLAY_ADDRESS_H_

#include <string>
#include <vector>

// The kinds of place a display text names.
enum class DisplayKind {
  kInvalid,     // no display text this server can reach
  kLocal,       // ":D", ":D.S", "unix:D": the socket /tmp/.X11-unix/XD (abstract name first on Linux)
  kSocketPath,  // "/absolute/path:D": that path with ":D" is the socket (XQuartz's launchd form)
  kTcp          // "host:D": TCP port 6000 + D on host
};

// A display text taken apart.
struct DisplayAddress {
  DisplayKind kind = DisplayKind::kInvalid;
  std::string host;        // kTcp: the host name or address (without IPv6 brackets)
  std::string socketPath;  // kSocketPath: the socket's path
  int number = -1;         // the display number D
};

// The highest display number: TCP port 6000 + D must stay below 65536.
inline constexpr int kHighestDisplayNumber = 59535;

// Returns the place display names; kInvalid for an empty text, a missing or non-decimal number,
// a number above kHighestDisplayNumber, a screen part that is not decimal, or a relative path.
DisplayAddress ParseDisplay(const std::string& display);

// Returns the number N of a display text ":N" (digits only, at most kHighestDisplayNumber), or -1.
int LocalDisplayNumber(const std::string& display);

// Returns the socket path of local display number n: "/tmp/.X11-unix/X«n»".
std::string LocalSocketPath(int number);

// Returns the lock file of local display number n: "/tmp/.X«n»-lock".
std::string LocalLockPath(int number);

// Returns true when address leads to local display number n: a kLocal address of that number.
bool IsSameLocalDisplay(const DisplayAddress& address, int number);

// How a client reaches a display: an abstract socket name (Linux), a socket path, or TCP.
struct DisplayEndpoint {
  enum class Kind { kAbstract, kPath, kTcp } kind = Kind::kPath;
  std::string name;  // kAbstract: the name after the NUL byte; kPath: the path; kTcp: the host
  int port = 0;      // kTcp only
};

// Returns the endpoints to try for address, in order: for kLocal the abstract name (when
// withAbstract) and then the path, for kSocketPath its path, for kTcp the host and port.
std::vector<DisplayEndpoint> DisplayEndpoints(const DisplayAddress& address, bool withAbstract);

#endif  // QUILLON_X11_SERVER_DISPLAY_ADDRESS_H_
