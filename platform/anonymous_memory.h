// A memory file with no name in the file system, to share pages with another process through
// its descriptor (as X11's MIT-SHM fd passing does).
#ifndef QUILLON_PLATFORM_ANONYMOUS_MEMORY_H_
#define QUILLON_PLATFORM_ANONYMOUS_MEMORY_H_

#include <cstddef>

// Returns a close-on-exec descriptor of a new memory file of size bytes (memfd_create on Linux,
// an unlinked shm_open object on macOS), or -1 with errno.
int OpenAnonymousMemoryFile(std::size_t size);

#endif  // QUILLON_PLATFORM_ANONYMOUS_MEMORY_H_
