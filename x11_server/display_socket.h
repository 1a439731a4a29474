// Sockets to an X11 display: resolving its endpoints once, and non-blocking connections to them.
#ifndef QUILLON_X11_SERVER_DISPLAY_SOCKET_H_
#define QUILLON_X11_SERVER_DISPLAY_SOCKET_H_

#include <sys/socket.h>

#include <string>
#include <vector>

#include "x11_server/display_address.h"

// One address a connection can be made to, resolved.
struct SocketTarget {
  struct sockaddr_storage address = {};
  socklen_t length = 0;
  std::string label;  // "abstract /tmp/.X11-unix/X0", "/tmp/.X11-unix/X0", "127.0.0.1 port 6010"
};

// Returns the resolved targets of the endpoints, in order (a TCP host may give several
// addresses); an endpoint that cannot be resolved gives none, and *problem names it.
std::vector<SocketTarget> ResolveEndpoints(const std::vector<DisplayEndpoint>& endpoints,
                                           std::string* problem);

// Returns true when target is a TCP address.
bool IsTcpTarget(const SocketTarget& target);

// A connection on its way.
struct StartedConnection {
  int fd = -1;              // non-blocking, close-on-exec; -1 when it failed at once
  bool inProgress = false;  // TCP: wait for the socket to be writable, then ConnectionResult
  int error = 0;            // the errno when fd is -1
};

// Starts a non-blocking connection to target (TCP_NODELAY for TCP).
StartedConnection StartConnection(const SocketTarget& target);

// Returns 0 when the connection started on fd has been made, or the errno that ended it.
int ConnectionResult(int fd);

// Connects to the first target that accepts, waiting at most seconds for each; returns a
// blocking, close-on-exec descriptor, or -1 with *error set to the last target's errno.
int ConnectToFirst(const std::vector<SocketTarget>& targets, double seconds, int* error);

// Makes fd non-blocking and close-on-exec; false when the system refuses.
bool MakeNonBlockingAndCloseOnExec(int fd);

// Returns the text of errno value error, such as "Connection refused".
std::string ErrorText(int error);

#endif  // QUILLON_X11_SERVER_DISPLAY_SOCKET_H_
