// Reading a Windows program or DLL into memory, bounded: its headers first, then only the bytes
// a loader maps (the headers and the sections' raw data), never more than kPeFileLimit; data
// appended after the last section (an installer's archive, a signature) is not read.
#ifndef QUILLON_PE_PE_FILE_H_
#define QUILLON_PE_PE_FILE_H_

#include <cstddef>
#include <string>

#include "pe/pe_headers.h"

// The most bytes of one file read: 256 MiB of headers and sections.
inline constexpr std::size_t kPeFileLimit = std::size_t{256} << 20;

// Why a file could not be taken as a Windows program.
enum class PeProblem {
  kNone,
  kUnreadable,         // it cannot be opened or read, or is no regular file
  kNotWindowsProgram,  // it holds no PE header
  kDamaged,            // its headers are damaged
  kTooLarge,           // its headers and sections take more than kPeFileLimit
};

// A file read: its bytes from the start up to the end of its image, and its headers.
struct PeFile {
  std::string bytes;
  PeHeaders headers;
};

// The outcome of a read: the file, or the problem and its words ("not a Windows program ...",
// "damaged: ...", "cannot be read: ...", "too large: ...").
struct PeReading {
  PeProblem problem = PeProblem::kNone;
  std::string why;
  PeFile file;
};

// Returns the file at path read as a Windows program (links followed), within the bounds above.
PeReading ReadPeFile(const std::string& path);

// Returns the bytes of a whole file read as ReadPeFile reads one: cut at the end of its image,
// and too large when that end lies past kPeFileLimit.
PeReading ReadPeBytes(std::string bytes);

#endif  // QUILLON_PE_PE_FILE_H_
