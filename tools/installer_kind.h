// Telling an installer's kind (Inno Setup, NSIS, MSI) from its bytes, and that kind's own
// silent switches.
#ifndef QUILLON_TOOLS_INSTALLER_KIND_H_
#define QUILLON_TOOLS_INSTALLER_KIND_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// The kinds of installer whose silent switches the tool knows.
enum class InstallerKind { kUnknown, kInnoSetup, kNsis, kMsi };

// How much of an installer's start is read: every stub (NSIS's, Inno Setup's loader) ends well
// before it, whatever the installer carries after.
inline constexpr std::size_t kInstallerHeadBytes = 4 * 1024 * 1024;

// The size of an OLE compound file's directory entry.
inline constexpr std::size_t kOleEntryBytes = 128;

// The parts of an installer file its kind is told from.
struct InstallerSample {
  std::string head;          // the file's first kInstallerHeadBytes bytes (all of a smaller file)
  std::string oleRootEntry;  // an OLE compound file's root directory entry; "" for other files
  std::uint64_t oleRootOffset = 0;  // where that entry lies in the file
};

// The kind the bytes showed, and what told it (or what was looked for, when nothing did).
struct KindFinding {
  InstallerKind kind = InstallerKind::kUnknown;
  std::string evidence;
};

// Returns the offset of the root directory entry of the OLE compound file whose header head
// begins with (its first directory sector); nothing when head is no such file or its header
// names no sector size of 512 or 4096 bytes.
std::optional<std::uint64_t> OleRootEntryOffset(const std::string& head);

// Returns the sample of the regular file at path, reading at most kInstallerHeadBytes and one
// directory entry; nothing, with why in *error, when it cannot be read.
std::optional<InstallerSample> ReadInstallerSample(const std::string& path, std::string* error);

// Returns the kind the sample shows: MSI for an OLE compound file whose root entry holds the
// Windows Installer package class; NSIS for a Windows program with NSIS's first header
// (EF BE AD DE "NullsoftInst") at a 512-byte boundary, where NSIS's own loader looks for it;
// Inno Setup for a Windows program with the loader's offset-table marker ("rDlPtS", or "Inno"
// at offset 0x30 in loaders before 5.1.5) and the loader's window class or version comment.
KindFinding DetectInstallerKind(const InstallerSample& sample);

// Returns the kind's name as the tool's messages give it.
std::string InstallerKindName(InstallerKind kind);

// Returns the words that make an installer of kind run without asking anything: the switches
// given to the installer itself, or to msiexec after "/i FILE" for MSI; "" for kUnknown.
std::string SilentSwitchesFor(InstallerKind kind);

#endif  // QUILLON_TOOLS_INSTALLER_KIND_H_
