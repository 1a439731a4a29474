// Who is at the other end of a local (Unix) socket connection.
#ifndef QUILLON_PLATFORM_PEER_USER_H_
#define QUILLON_PLATFORM_PEER_USER_H_

#include <sys/types.h>

// Sets *uid to the effective user ID of the process at the other end of the connected Unix
// socket fd, as it was when it connected (SO_PEERCRED on Linux, getpeereid on macOS); returns 0,
// or the errno that tells why it cannot be learnt (ENOTCONN, ENOTSOCK, ...).
int GetPeerEffectiveUser(int fd, uid_t* uid);

#endif  // QUILLON_PLATFORM_PEER_USER_H_
