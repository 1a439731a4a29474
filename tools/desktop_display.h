// Whether this machine has a desktop display that an installer's pages could be seen on: the
// X display DISPLAY names, tried with a connection to its socket.
#ifndef QUILLON_TOOLS_DESKTOP_DISPLAY_H_
#define QUILLON_TOOLS_DESKTOP_DISPLAY_H_

#include <optional>
#include <string>

// Where a client of an X display connects: a Unix socket, or a TCP host and port.
struct DisplaySocket {
  std::string path;  // the Unix socket's path; "" for TCP
  std::string host;  // the TCP host; "" for a Unix socket
  int port = 0;
};

// Returns where display (as DISPLAY holds it) is served: ":N", ":N.S" and "unix:N" by
// socketFolder + "/XN"; a text that begins with "/" (as macOS's launchd gives) by that socket
// itself; "HOST:N" by TCP port 6000 + N; nothing for a text that names no display.
std::optional<DisplaySocket> DisplaySocketOf(const std::string& display,
                                             const std::string& socketFolder = "/tmp/.X11-unix");

// Returns why no desktop display could show an installer's pages ("DISPLAY is not set", or the
// display that names none or does not answer, and where it was tried); "" when a connection to
// the display that display names succeeds now (TCP within 2 seconds).
std::string NoDesktopDisplayReason(const char* display,
                                   const std::string& socketFolder = "/tmp/.X11-unix");

#endif  // QUILLON_TOOLS_DESKTOP_DISPLAY_H_
