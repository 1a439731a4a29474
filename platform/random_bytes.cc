/*
 * Fills a buffer from the system generator: getrandom on Linux, looped until every byte has come,
 * and arc4random_buf elsewhere.
 */
#include "platform/random_bytes.h"

#include <cerrno>
#include <cstdint>

#if defined(__linux__)
#include <sys/random.h>
#else
#include <stdlib.h>
#endif

bool FillWithRandomBytes(void* data, std::size_t size) {
#if defined(__linux__)
  auto* at = static_cast<uint8_t*>(data);
  std::size_t filled = 0;
  while (filled < size) {
    const ssize_t got = getrandom(at + filled, size - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // getrandom may hand back fewer bytes than asked, so the loop asks again for the rest.
    filled += static_cast<std::size_t>(got);
  }
  return true;
#else
  arc4random_buf(data, size);
  return true;
#endif
}
