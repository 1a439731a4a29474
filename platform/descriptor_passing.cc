/*
 * Moves bytes and SCM_RIGHTS descriptors through one recvmsg or sendmsg call each, retrying on
 * EINTR. Both directions size their control area with ControlBuffer, so a receiver has room for as
 * many descriptors as a sender may attach.
 */
#include "platform/descriptor_passing.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Room for the largest set of descriptors one message can carry.
union ControlBuffer {
  // The cmsghdr member gives the byte array the alignment that CMSG_FIRSTHDR and the header
  // accesses need.
  struct cmsghdr header;
  char bytes[CMSG_SPACE(sizeof(int) * kMostDescriptorsPerMessage)];
};

// Returns the control message after header, or nullptr; musl's CMSG_NXTHDR compares a signed
// with an unsigned number, which the warnings here would stop.
struct cmsghdr* NextHeader(struct msghdr* message, struct cmsghdr* header) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-compare"
  return CMSG_NXTHDR(message, header);
#pragma GCC diagnostic pop
}

}  // namespace

ssize_t ReceiveWithDescriptors(int fd, char* data, std::size_t size, std::vector<int>* fds,
                               bool* lost) {
  *lost = false;
  struct iovec part = {data, size};
  ControlBuffer control;
  struct msghdr message = {};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control.bytes;
  message.msg_controllen = sizeof(control.bytes);
#if defined(__linux__)
  const int flags = MSG_CMSG_CLOEXEC;
#else
  const int flags = 0;
#endif
  ssize_t got;
  do {
    got = recvmsg(fd, &message, flags);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return got;
  // MSG_CTRUNC means the control data did not fit or descriptors were dropped; the bytes and the
  // descriptors that did arrive are still returned.
  if ((message.msg_flags & MSG_CTRUNC) != 0) *lost = true;
  for (struct cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
       header = NextHeader(&message, header)) {
    if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
    // cmsg_len counts the header too, so taking off CMSG_LEN(0) leaves the descriptor bytes: a
    // cmsg_len of CMSG_LEN(8) holds two 4-byte ints.
    const std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (std::size_t i = 0; i < count; ++i) {
      int received = -1;
      // memcpy reads each int without relying on CMSG_DATA being int-aligned.
      std::memcpy(&received, CMSG_DATA(header) + i * sizeof(int), sizeof(int));
#if !defined(__linux__)
      // Where recvmsg cannot mark them close-on-exec itself; nothing here starts a program
      // between the two calls.
      fcntl(received, F_SETFD, FD_CLOEXEC);
#endif
      fds->push_back(received);
    }
  }
  return got;
}

ssize_t SendWithDescriptors(int fd, const char* data, std::size_t size, const std::vector<int>& fds) {
  struct iovec part = {const_cast<char*>(data), size};
  struct msghdr message = {};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  ControlBuffer control;
  if (!fds.empty()) {
    // A set larger than ControlBuffer holds is refused before anything is sent.
    if (fds.size() > kMostDescriptorsPerMessage) {
      errno = EINVAL;
      return -1;
    }
    message.msg_control = control.bytes;
    // msg_controllen covers only the one header in use, not the whole buffer; with no descriptors,
    // msg_control stays null and no control data is sent.
    message.msg_controllen = static_cast<socklen_t>(CMSG_SPACE(sizeof(int) * fds.size()));
    struct cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = static_cast<socklen_t>(CMSG_LEN(sizeof(int) * fds.size()));
    std::memcpy(CMSG_DATA(header), fds.data(), sizeof(int) * fds.size());
  }
  ssize_t sent;
  do {
    sent = sendmsg(fd, &message, 0);
  } while (sent < 0 && errno == EINTR);
  return sent;
}
