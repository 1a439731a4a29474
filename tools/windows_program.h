// Telling a Windows program from a DLL and from files that are neither, by the headers pe/
// reads in a file's first bytes (the MS-DOS header, the PE header, IMAGE_FILE_DLL); the one
// thing the tool adds is its rule that a file beginning with "MZ" is taken in as a program.
#ifndef QUILLON_TOOLS_WINDOWS_PROGRAM_H_
#define QUILLON_TOOLS_WINDOWS_PROGRAM_H_

#include <cstddef>
#include <string>

#include "pe/pe_headers.h"

// What a file is, as far as its headers tell.
enum class WindowsFileKind {
  kUnreadable,  // no regular file could be read there
  kOther,       // it does not begin with "MZ"
  kMzOnly,      // "MZ", but no PE headers pe/ can read (a DOS program, a damaged one, a stand-in)
  kProgram,     // a PE image without the DLL characteristic
  kDll,         // a PE image with the DLL characteristic
};

// The most of a file's start that is read: pe/ looks for the headers only there.
inline constexpr std::size_t kWindowsHeadBytes = kHeaderWindow;

// Returns the kind of a file whose first bytes (up to kWindowsHeadBytes) are head.
WindowsFileKind KindOfWindowsHead(const std::string& head);

// Returns the kind of the regular file at path (links followed), reading at most
// kWindowsHeadBytes of it.
WindowsFileKind KindOfWindowsFile(const std::string& path);

// Returns true when path is a Windows program: a PE image that is not a DLL.
bool IsWindowsProgram(const std::string& path);

#endif  // QUILLON_TOOLS_WINDOWS_PROGRAM_H_
