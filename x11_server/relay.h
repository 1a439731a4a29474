// The relay that serves :N: it accepts this user's clients on the display's sockets, reads each
// client's connection setup, connects to the display behind it (the desktop or the inner server)
// and presents that display's cookie in place of the client's, then passes bytes and file
// descriptors both ways. One thread, one poll loop, non-blocking sockets, bounded buffers.
#ifndef QUILLON_X11_SERVER_RELAY_H_
#define QUILLON_X11_SERVER_RELAY_H_

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "x11_server/desktop_contact.h"

// The relay's bounds.
struct RelayLimits {
  std::size_t maxConnections = 256;        // clients at once; more are closed at accept
  double setupSeconds = 15;                // for a client to send its whole setup
  double connectSeconds = 10;              // for the display behind to take a connection
  std::size_t bufferBytes = 256 * 1024;    // per direction of each connection
  std::size_t maxPendingDescriptors = 64;  // per direction; more stop reading from the source
};

// Why the relay ended.
enum class RelayEnd {
  kQuitSignal,    // SIGTERM, SIGINT, SIGHUP or SIGQUIT came in
  kBackendEnded,  // backendEnded said so
  kFailed         // poll itself failed
};

// What RunRelay came to.
struct RelayOutcome {
  RelayEnd end = RelayEnd::kFailed;
  std::string why;  // the backend's or poll's line
};

// Serves the listening sockets listeners (non-blocking) for display ownDisplay (":57", for the
// log) until a quit signal comes in, or backendEnded returns a line (it is asked after each
// wake-up and at least every second; "" while all is well), or poll fails. Every connection,
// and every descriptor on its way, is closed before it returns. Only clients whose effective
// user is this process's are served; others are closed at once with one log line.
RelayOutcome RunRelay(const std::vector<int>& listeners, const DisplayContact& behind,
                      const RelayLimits& limits, const std::string& ownDisplay,
                      const std::function<std::string()>& backendEnded);

#endif  // QUILLON_X11_SERVER_RELAY_H_
