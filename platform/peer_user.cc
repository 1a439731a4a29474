/*
 * Reads the peer user of a connected Unix socket, from SO_PEERCRED on Linux and getpeereid
 * elsewhere, returning an errno value rather than setting it.
 */
#include "platform/peer_user.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

int GetPeerEffectiveUser(int fd, uid_t* uid) {
#if defined(__linux__)
  struct ucred credentials = {};
  socklen_t size = sizeof(credentials);
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return errno;
  if (size != sizeof(credentials)) return EINVAL;
  *uid = credentials.uid;
  return 0;
#else
  gid_t gid = 0;
  if (getpeereid(fd, uid, &gid) != 0) return errno;
  return 0;
#endif
}
