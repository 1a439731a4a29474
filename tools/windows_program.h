// Telling a Windows program from a DLL and from files that are neither, by their first bytes:
// the MZ header, e_lfanew, the "PE\0\0" signature and the IMAGE_FILE_DLL characteristic.
// The one place the tool reads a PE header; a project-wide PE reader can take its place.
#ifndef QUILLON_TOOLS_WINDOWS_PROGRAM_H_
#define QUILLON_TOOLS_WINDOWS_PROGRAM_H_

#include <cstddef>
#include <string>

// What a file is, as far as its headers tell.
enum class WindowsFileKind {
  kUnreadable,  // no regular file could be read there
  kOther,       // it does not begin with "MZ"
  kMzOnly,      // "MZ", but no PE header where e_lfanew points (a DOS program, a stand-in)
  kProgram,     // a PE image without the DLL characteristic
  kDll,         // a PE image with the DLL characteristic
};

// The most of a file's start that is read: a PE header lying further in is not looked for.
inline constexpr std::size_t kWindowsHeadBytes = 64 * 1024;

// Returns the kind of a file whose first bytes (up to kWindowsHeadBytes) are head.
WindowsFileKind KindOfWindowsHead(const std::string& head);

// Returns the kind of the regular file at path (links followed), reading at most
// kWindowsHeadBytes of it.
WindowsFileKind KindOfWindowsFile(const std::string& path);

// Returns true when path is a Windows program: a PE image that is not a DLL.
bool IsWindowsProgram(const std::string& path);

#endif  // QUILLON_TOOLS_WINDOWS_PROGRAM_H_
