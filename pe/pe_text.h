// Texts in a PE file: NUL-ended ASCII names found by RVA (DLL and function names) and counted
// UTF-16 ones (resource names), each read within the file and within a length bound.
#ifndef QUILLON_PE_PE_TEXT_H_
#define QUILLON_PE_PE_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "pe/pe_file.h"

// How reading a NUL-ended name went.
enum class NameRead {
  kRead,
  kOutside,   // its RVA lies in no part of the file
  kUnended,   // the file (or its section) ends before the name's NUL
  kTooLong,   // no NUL within the length bound
};

// Reads the NUL-ended name at rva into *name, at most maxLength bytes before its NUL.
NameRead ReadNameAtRva(const PeFile& file, std::uint64_t rva, std::size_t maxLength, std::string* name);

// Returns the UTF-8 form of `units` UTF-16LE code units at `at` in bytes, a lone surrogate as
// U+FFFD; nothing when they do not all lie within bytes.
std::optional<std::string> Utf8OfUtf16(const std::string& bytes, std::uint64_t at, std::size_t units);

// Returns text with A-Z made a-z; every other byte stays.
std::string LowerAscii(const std::string& text);

// Returns true when a and b are equal but for the case of A-Z.
bool IsSameIgnoringAsciiCase(const std::string& a, const std::string& b);

#endif  // QUILLON_PE_PE_TEXT_H_
