/*
 * Tells which kind of Windows installer a file is from a sample of its opening bytes, and gives
 * the silent switches for each kind. ReadInstallerSample reads the head of the file. When the head
 * is an OLE compound file, it also reads the root directory entry at the offset OleRootEntryOffset
 * computes. DetectInstallerKind then tests the sample in a fixed order: compound file, then MZ,
 * NSIS and Inno Setup. It returns the kind with a sentence saying what was found or what was
 * looked for.
 */
#include "tools/installer_kind.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

const char kOleMagic[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
// {000C1084-0000-0000-C000-000000000046}, the class of a Windows Installer package, as stored.
const char kMsiPackageClass[] = "\x84\x10\x0C\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46";
const char kNsisSignature[] = "\xEF\xBE\xAD\xDE" "NullsoftInst";
const char kInnoTableMarker[] = "rDlPtS";
const char kInnoWindowClass[] = "InnoSetupLdrWindow";
const char kInnoComment[] = "This installation was built with Inno Setup.";

// Returns text in UTF-16LE, as a Windows program's resources and wide strings hold it.
std::string Utf16(const std::string& text) {
  std::string wide;
  // Each byte is followed by a zero byte, so "ab" becomes a,0,b,0. For the ASCII markers searched
  // here, that is their UTF-16LE form.
  for (char c : text) wide += std::string(1, c) + '\0';
  return wide;
}

// Returns the little-endian number of count bytes at offset of bytes (which must hold them).
std::uint64_t LittleEndian(const std::string& bytes, std::size_t offset, std::size_t count) {
  std::uint64_t value = 0;
  // The value is built from the last byte down, so the bytes 00 02 read as 0x0200, which is 512.
  for (std::size_t i = count; i > 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[offset + i - 1]);
  return value;
}

// Returns the class ID of 16 stored bytes in its usual written form.
std::string ClassIdText(const std::string& stored) {
  char text[40];
  // The first three fields are little-endian numbers of 4, 2 and 2 bytes. For example, stored
  // bytes 01 02 03 04 lead the text with 04030201.
  std::snprintf(text, sizeof text, "{%08llX-%04llX-%04llX-", static_cast<unsigned long long>(LittleEndian(stored, 0, 4)),
                static_cast<unsigned long long>(LittleEndian(stored, 4, 2)),
                static_cast<unsigned long long>(LittleEndian(stored, 6, 2)));
  std::string written = text;
  for (std::size_t i = 8; i < 16; ++i) {
    std::snprintf(text, sizeof text, "%02X", static_cast<unsigned char>(stored[i]));
    written += text;
    // The last 8 bytes print as stored, with a dash after the first two of them.
    if (i == 9) written += "-";
  }
  return written + "}";
}

// compare clamps the length to the size of bytes, so a head shorter than the prefix compares
// unequal instead of failing.
bool StartsWith(const std::string& bytes, const std::string& head) { return bytes.compare(0, head.size(), head) == 0; }

// Returns the offset of NSIS's first header: the signature 4 bytes into a 512-byte block.
std::string::size_type NsisHeaderOffset(const std::string& head) {
  const std::string signature(kNsisSignature, sizeof kNsisSignature - 1);
  // The bound keeps every compare within head. Only the block starts 0, 512, 1024 and so on are
  // tried.
  for (std::string::size_type block = 0; block + 4 + signature.size() <= head.size(); block += 512) {
    if (head.compare(block + 4, signature.size(), signature) == 0) return block;
  }
  return std::string::npos;
}

// Returns where text lies in head as ANSI or UTF-16LE text, naming the form in *form.
std::string::size_type FindText(const std::string& head, const std::string& text, std::string* form) {
  std::string::size_type at = head.find(text);
  *form = "";
  if (at == std::string::npos) {
    // This search is tried only when the plain text is absent. *form then reads " (UTF-16)" and is
    // used only together with a found offset.
    at = head.find(Utf16(text));
    *form = " (UTF-16)";
  }
  return at;
}

// Returns the finding for an OLE compound file.
KindFinding JudgeCompoundFile(const InstallerSample& sample) {
  const std::string what = "the OLE compound file magic D0 CF 11 E0 A1 B1 1A E1 at offset 0";
  const std::string& entry = sample.oleRootEntry;
  // The fields read below need kOleEntryBytes bytes. A short read at the end of the file lands
  // here.
  if (entry.size() < kOleEntryBytes) {
    return {InstallerKind::kUnknown, what + ", but its root directory entry could not be read"};
  }
  // In the compound file format, a directory entry holds its object type at 0x42 and its 16-byte
  // class ID at 0x50.
  const std::string storedClass = entry.substr(0x50, 16);
  const std::string where = " in its root directory entry at offset " + std::to_string(sample.oleRootOffset);
  if (entry[0x42] != 5) return {InstallerKind::kUnknown, what + ", but no root storage" + where};
  if (storedClass != std::string(kMsiPackageClass, 16)) {
    return {InstallerKind::kUnknown, what + " with the class " + ClassIdText(storedClass) + where +
                                         ", not a Windows Installer package's {000C1084-0000-0000-C000-000000000046}"};
  }
  return {InstallerKind::kMsi, what + " and the Windows Installer package class {000C1084-0000-0000-C000-000000000046}" + where};
}

}  // namespace

std::optional<std::uint64_t> OleRootEntryOffset(const std::string& head) {
  if (head.size() < 512 || !StartsWith(head, std::string(kOleMagic, 8))) return std::nullopt;
  // This is the sector size exponent: 9 and 12 give 512- and 4096-byte sectors, and any other
  // value is refused.
  const std::uint64_t shift = LittleEndian(head, 0x1E, 2);
  if (shift != 9 && shift != 12) return std::nullopt;
  const std::uint64_t sector = LittleEndian(head, 0x30, 4);
  // The highest numbers mark free, end-of-chain and other special sectors, never a directory.
  if (sector >= 0xFFFFFFFAu) return std::nullopt;
  // Sector N starts one sector past the start of the file, the header taking the first sector's
  // room. With shift 9, directory sector 1 lies at (1 + 1) << 9 = 1024.
  return (sector + 1) << shift;
}

std::optional<InstallerSample> ReadInstallerSample(const std::string& path, std::string* error) {
  // Not blocking on open: a FIFO put in the file's place must not hold the tool.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    *error = std::strerror(errno);
    return std::nullopt;
  }
  struct stat status;
  // Only regular files go on, so a device or a folder never reaches pread.
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    *error = "not a regular file";
    close(fd);
    return std::nullopt;
  }
  // Reads up to count bytes at offset into *out; false on a read error.
  auto readAt = [fd](std::uint64_t offset, std::size_t count, std::string* out) {
    out->assign(count, '\0');
    std::size_t got = 0;
    while (got < count) {
      const ssize_t n = pread(fd, &(*out)[got], count - got, static_cast<off_t>(offset + got));
      // Interrupted reads are retried. End of file stops the loop early, and the resize below
      // keeps the short result.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    out->resize(got);
    return true;
  };
  InstallerSample sample;
  bool read = readAt(0, kInstallerHeadBytes, &sample.head);
  // The root entry is read only for a compound file head; for any other file, oleRootEntry stays
  // empty.
  const std::optional<std::uint64_t> root = read ? OleRootEntryOffset(sample.head) : std::nullopt;
  if (root) {
    sample.oleRootOffset = *root;
    read = readAt(*root, kOleEntryBytes, &sample.oleRootEntry);
  }
  // errno is read here, before close can change it.
  if (!read) *error = std::strerror(errno);
  close(fd);
  if (!read) return std::nullopt;
  return sample;
}

KindFinding DetectInstallerKind(const InstallerSample& sample) {
  const std::string& head = sample.head;
  // This is checked before MZ, since an MSI package is no Windows program and would otherwise be
  // refused as one.
  if (StartsWith(head, std::string(kOleMagic, 8))) return JudgeCompoundFile(sample);
  const std::string lookedFor = "NSIS's first header (EF BE AD DE \"NullsoftInst\" at a 512-byte boundary), Inno "
                                "Setup's loader markers (\"rDlPtS\" or \"Inno\" at offset 48, with \"" +
                                std::string(kInnoWindowClass) + "\" or its version comment) and the OLE compound "
                                "file magic of an MSI package";
  const std::string scope = "looked at its first " + std::to_string(head.size()) + " bytes for " + lookedFor;
  // A head without MZ ends the search: NSIS and Inno Setup are looked for only in Windows
  // programs.
  if (!StartsWith(head, "MZ")) return {InstallerKind::kUnknown, scope + ": it is no Windows program (no \"MZ\" at its start)"};

  const std::string::size_type nsis = NsisHeaderOffset(head);
  if (nsis != std::string::npos) {
    return {InstallerKind::kNsis, "NSIS's first header (EF BE AD DE \"NullsoftInst\") at offset " + std::to_string(nsis)};
  }

  std::string marker;
  // Either marker counts, but Inno Setup is reported only when its window class or version comment
  // is also found.
  std::string::size_type markerAt = head.find(kInnoTableMarker);
  if (markerAt != std::string::npos) {
    marker = "Inno Setup's loader marker \"rDlPtS\" at offset " + std::to_string(markerAt);
  } else if (head.size() >= 0x34 && head.compare(0x30, 4, "Inno") == 0) {
    marker = "Inno Setup's loader marker \"Inno\" at offset 48";
  }
  std::string form;
  std::string::size_type signAt = FindText(head, kInnoWindowClass, &form);
  std::string sign = "its loader window class \"" + std::string(kInnoWindowClass) + "\"";
  if (signAt == std::string::npos) {
    // The version comment is the fallback, so the message names whichever of the two was found.
    signAt = FindText(head, kInnoComment, &form);
    sign = "its version comment \"" + std::string(kInnoComment) + "\"";
  }
  if (!marker.empty() && signAt != std::string::npos) {
    return {InstallerKind::kInnoSetup, marker + " and " + sign + form + " at offset " + std::to_string(signAt)};
  }
  return {InstallerKind::kUnknown, scope + ", and found none"};
}

std::string InstallerKindName(InstallerKind kind) {
  switch (kind) {
    case InstallerKind::kInnoSetup: return "Inno Setup";
    case InstallerKind::kNsis: return "NSIS";
    case InstallerKind::kMsi: return "MSI";
    case InstallerKind::kUnknown: break;
  }
  // Reached for kUnknown and for any value outside the named enumerators.
  return "unknown";
}

std::string SilentSwitchesFor(InstallerKind kind) {
  switch (kind) {
    case InstallerKind::kInnoSetup: return "/VERYSILENT /SUPPRESSMSGBOXES /NORESTART /SP-";
    case InstallerKind::kNsis: return "/S";
    case InstallerKind::kMsi: return "/qn";
    case InstallerKind::kUnknown: break;
  }
  return "";
}
