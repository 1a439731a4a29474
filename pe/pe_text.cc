/*
 * Text helpers for PE readers. ReadNameAtRva copies a NUL-ended byte name found at an RVA, bounded
 * both by the file's end and by a longest length, and reports which bound stopped it. Utf8OfUtf16
 * turns a counted run of little-endian UTF-16 units into UTF-8. It pairs surrogates and puts
 * U+FFFD in place of any lone one. LowerAscii and IsSameIgnoringAsciiCase fold only A-Z, and leave
 * every other byte as it is.
 */
#include "pe/pe_text.h"

#include <algorithm>
#include <cstring>

#include "pe/le_bytes.h"

NameRead ReadNameAtRva(const PeFile& file, std::uint64_t rva, std::size_t maxLength, std::string* name) {
  const std::optional<std::uint64_t> at = FileOffsetOfRva(file.headers, rva, 1, file.bytes.size());
  if (!at) return NameRead::kOutside;
  const std::uint64_t available = FileBytesFromRva(file.headers, rva, file.bytes.size());
  // The span reaches one byte past maxLength, so a name of exactly maxLength bytes still has its
  // NUL found. For example, with 256 the span is 257 and the NUL may sit at index 256.
  const std::size_t span = static_cast<std::size_t>(std::min<std::uint64_t>(available, std::uint64_t{maxLength} + 1));
  const char* start = file.bytes.data() + *at;
  const char* nul = static_cast<const char*>(std::memchr(start, '\0', span));
  // With no NUL in the span, more than maxLength bytes available means the name is too long;
  // otherwise the file ended first.
  if (nul == nullptr) return available > maxLength ? NameRead::kTooLong : NameRead::kUnended;
  name->assign(start, static_cast<std::size_t>(nul - start));
  return NameRead::kRead;
}

namespace {

// Code points below 0x80 take one byte, below 0x800 two, below 0x10000 three, and the rest four.
// For example, 0xE9 becomes C3 A9.
void AppendUtf8(std::uint32_t code, std::string* out) {
  if (code < 0x80) {
    *out += static_cast<char>(code);
  } else if (code < 0x800) {
    *out += static_cast<char>(0xC0 | (code >> 6));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    *out += static_cast<char>(0xE0 | (code >> 12));
    *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | (code >> 18));
    *out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace

std::optional<std::string> Utf8OfUtf16(const std::string& bytes, std::uint64_t at, std::size_t units) {
  // The whole run is checked once, so every ReadU16 in the loop stays inside the bytes.
  if (!IsWithin(bytes.size(), at, std::uint64_t{units} * 2)) return std::nullopt;
  std::string text;
  for (std::size_t i = 0; i < units; ++i) {
    std::uint16_t unit = 0;
    ReadU16(bytes, at + 2 * i, &unit);
    std::uint32_t code = unit;
    std::uint16_t low = 0;
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < units && ReadU16(bytes, at + 2 * (i + 1), &low) &&
        low >= 0xDC00 && low < 0xE000) {
      // For example, D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and
      // both units are consumed.
      code = 0x10000 + ((std::uint32_t{unit} - 0xD800) << 10) + (std::uint32_t{low} - 0xDC00);
      ++i;
    } else if (unit >= 0xD800 && unit < 0xE000) {
      code = 0xFFFD;
    }
    AppendUtf8(code, &text);
  }
  return text;
}

std::string LowerAscii(const std::string& text) {
  std::string lower = text;
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

bool IsSameIgnoringAsciiCase(const std::string& a, const std::string& b) {
  // The size check comes first and skips lowering when the lengths differ. Bytes from 0x80 up must
  // match exactly.
  return a.size() == b.size() && LowerAscii(a) == LowerAscii(b);
}
