// Little-endian numbers read from a byte buffer, each read checked against the buffer's end
// first, with no arithmetic that can overflow: the one way the PE reader touches file bytes.
#ifndef QUILLON_PE_LE_BYTES_H_
#define QUILLON_PE_LE_BYTES_H_

#include <cstddef>
#include <cstdint>
#include <string>

// Returns true when the size bytes from at on lie within a buffer of total bytes.
inline bool IsWithin(std::uint64_t total, std::uint64_t at, std::uint64_t size) {
  return at <= total && size <= total - at;
}

// Returns true and sets *out to the byte at `at`, when it lies within bytes.
inline bool ReadU8(const std::string& bytes, std::uint64_t at, std::uint8_t* out) {
  if (!IsWithin(bytes.size(), at, 1)) return false;
  *out = static_cast<std::uint8_t>(bytes[static_cast<std::size_t>(at)]);
  return true;
}

// Returns true and sets *out to the 16-bit number at `at`, when it lies within bytes.
inline bool ReadU16(const std::string& bytes, std::uint64_t at, std::uint16_t* out) {
  if (!IsWithin(bytes.size(), at, 2)) return false;
  const std::size_t i = static_cast<std::size_t>(at);
  *out = static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[i]) |
                                    (static_cast<unsigned char>(bytes[i + 1]) << 8));
  return true;
}

// Returns true and sets *out to the 32-bit number at `at`, when it lies within bytes.
inline bool ReadU32(const std::string& bytes, std::uint64_t at, std::uint32_t* out) {
  if (!IsWithin(bytes.size(), at, 4)) return false;
  std::uint32_t value = 0;
  for (std::size_t i = 4; i-- > 0;) {
    value = (value << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(at) + i]);
  }
  *out = value;
  return true;
}

// Returns true and sets *out to the 64-bit number at `at`, when it lies within bytes.
inline bool ReadU64(const std::string& bytes, std::uint64_t at, std::uint64_t* out) {
  if (!IsWithin(bytes.size(), at, 8)) return false;
  std::uint64_t value = 0;
  for (std::size_t i = 8; i-- > 0;) {
    value = (value << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(at) + i]);
  }
  *out = value;
  return true;
}

#endif  // QUILLON_PE_LE_BYTES_H_
