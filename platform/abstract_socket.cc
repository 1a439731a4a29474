#include "platform/abstract_socket.h"

#include <cstddef>
#include <cstring>

bool HasAbstractSocketNames() {
#if defined(__linux__)
  return true;
#else
  return false;
#endif
}

socklen_t MakeAbstractSocketAddress(const std::string& name, struct sockaddr_un* address) {
#if defined(__linux__)
  *address = {};
  address->sun_family = AF_UNIX;
  // The name takes the bytes after the leading NUL; its length, not a terminator, ends it.
  if (name.size() + 1 > sizeof(address->sun_path)) return 0;
  std::memcpy(address->sun_path + 1, name.data(), name.size());
  return static_cast<socklen_t>(offsetof(struct sockaddr_un, sun_path) + 1 + name.size());
#else
  (void)name;
  (void)address;
  return 0;
#endif
}
