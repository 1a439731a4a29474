/*
 * Creates a nameless memory file of the given size: memfd_create on Linux, elsewhere a shm_open
 * object under a random name, unlinked at once so that only the descriptor reaches it.
 */
#include "platform/anonymous_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/random_bytes.h"

int OpenAnonymousMemoryFile(std::size_t size) {
#if defined(__linux__)
  const int fd = memfd_create("quillon-shm", MFD_CLOEXEC);
#else
  unsigned int tag = 0;
  FillWithRandomBytes(&tag, sizeof(tag));
  const std::string name = "/quillon-shm-" + std::to_string(getpid()) + "-" + std::to_string(tag);
  const int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  if (fd >= 0) {
    shm_unlink(name.c_str());
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
#endif
  if (fd < 0) return -1;
  if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
    // close may change errno, so the errno from the failed resize is saved and restored.
    const int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  return fd;
}
