// Abstract Unix socket names (Linux): a name that begins with a NUL byte and lives in the
// network namespace, not in the file system, so no file mode guards it.
#ifndef QUILLON_PLATFORM_ABSTRACT_SOCKET_H_
#define QUILLON_PLATFORM_ABSTRACT_SOCKET_H_

#include <sys/socket.h>
#include <sys/un.h>

#include <string>

// Returns true where the system offers abstract socket names (Linux).
bool HasAbstractSocketNames();

// Fills *address with the abstract name "\0" + name and returns the address length to pass to
// bind or connect; 0 where the system has no abstract names or name does not fit.
socklen_t MakeAbstractSocketAddress(const std::string& name, struct sockaddr_un* address);

#endif  // QUILLON_PLATFORM_ABSTRACT_SOCKET_H_
