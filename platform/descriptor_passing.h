// Bytes together with open file descriptors (SCM_RIGHTS) over a Unix stream socket.
#ifndef QUILLON_PLATFORM_DESCRIPTOR_PASSING_H_
#define QUILLON_PLATFORM_DESCRIPTOR_PASSING_H_

#include <sys/types.h>

#include <cstddef>
#include <vector>

// The most descriptors one message carries (Linux's SCM_MAX_FD).
inline constexpr std::size_t kMostDescriptorsPerMessage = 253;

// Receives up to size bytes from the socket fd into data and appends the descriptors that came
// with them to *fds, each close-on-exec; returns the byte count (0 at the end of the stream) or
// -1 with errno (EAGAIN when nothing is there on a non-blocking socket). *lost is true when the
// system dropped descriptors it could not hand over (no room, or this process had too many).
ssize_t ReceiveWithDescriptors(int fd, char* data, std::size_t size, std::vector<int>* fds,
                               bool* lost);

// Sends up to size bytes (size > 0) over the socket fd with fds attached to the first of them;
// returns the byte count sent (the descriptors went with it when it is above 0) or -1 with errno.
ssize_t SendWithDescriptors(int fd, const char* data, std::size_t size, const std::vector<int>& fds);

#endif  // QUILLON_PLATFORM_DESCRIPTOR_PASSING_H_
