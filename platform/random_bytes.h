// Random bytes from the system's generator, for secrets such as X11 cookies.
#ifndef QUILLON_PLATFORM_RANDOM_BYTES_H_
#define QUILLON_PLATFORM_RANDOM_BYTES_H_

#include <cstddef>

// Fills size bytes at data from the system's cryptographic generator (getrandom on Linux,
// arc4random_buf on macOS); returns false when none could be had.
bool FillWithRandomBytes(void* data, std::size_t size);

#endif  // QUILLON_PLATFORM_RANDOM_BYTES_H_
