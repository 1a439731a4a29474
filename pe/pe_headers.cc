/*
 * Parses the MS-DOS header, PE signature, COFF header, optional header and section table from a
 * byte buffer into PeHeaders. A refusal comes with a message that starts "damaged:" or "not a
 * Windows program". Every read is either checked through le_bytes or lies inside a range checked
 * just before it. The other functions work only on the parsed headers: they name the machine, test
 * flags and subsystem, fetch data directories, and map an RVA to a file offset through the section
 * table, falling back to the headers. ImageEndOf gives the cut point that pe_file uses.
 */
#include "pe/pe_headers.h"

#include <algorithm>
#include <cstdio>

#include "pe/le_bytes.h"

namespace {

constexpr std::uint16_t kOptionalMagicPe32 = 0x10b;
constexpr std::uint16_t kOptionalMagicPe32Plus = 0x20b;
constexpr std::uint16_t kFileDll = 0x2000;
constexpr std::size_t kCoffHeaderSize = 20;
constexpr std::size_t kSectionHeaderSize = 40;
constexpr std::size_t kDirectoryCountLimit = 16;

// Where the data directories begin in each kind of optional header.
constexpr std::size_t kDirectoriesAtPe32 = 96;
constexpr std::size_t kDirectoriesAtPe32Plus = 112;

std::string Hex4(std::uint16_t value) {
  // Eight bytes hold "0x", four hex digits and the NUL.
  char text[8];
  std::snprintf(text, sizeof text, "0x%04x", static_cast<unsigned>(value));
  return text;
}

// Says why a file that begins with "MZ" has no PE header.
std::string WhyNoPeHeader(const std::string& bytes, std::uint32_t lfanew) {
  // When e_lfanew points outside the bytes, older is empty and the generic message is used.
  const std::string older = IsWithin(bytes.size(), lfanew, 2) ? bytes.substr(lfanew, 2) : "";
  if (older == "NE" || older == "LE" || older == "LX") {
    return "not a Windows program (a 16-bit program for Windows 3 or OS/2)";
  }
  return "not a Windows program (an MS-DOS program, or a Windows program cut short)";
}

}  // namespace

std::optional<PeHeaders> ParsePeHeaders(const std::string& bytes, std::string* why) {
  // 64 bytes cover the MS-DOS header up to and including e_lfanew at 0x3c.
  if (bytes.size() < 64 || bytes.compare(0, 2, "MZ") != 0) {
    *why = "not a Windows program";
    return std::nullopt;
  }
  std::uint32_t lfanew = 0;
  // This read cannot fail, since the size check above guarantees the four bytes at 0x3c.
  ReadU32(bytes, 0x3c, &lfanew);
  // An e_lfanew at or past the header window is refused even when the bytes do reach that far.
  if (lfanew >= kHeaderWindow || !IsWithin(bytes.size(), lfanew, 4) ||
      bytes.compare(lfanew, 4, std::string("PE\0\0", 4)) != 0) {
    *why = WhyNoPeHeader(bytes, lfanew);
    return std::nullopt;
  }
  const std::uint64_t coff = std::uint64_t{lfanew} + 4;
  PeHeaders headers;
  std::uint16_t sectionCount = 0, optionalSize = 0;
  if (!ReadU16(bytes, coff, &headers.machine) || !ReadU16(bytes, coff + 2, &sectionCount) ||
      !ReadU16(bytes, coff + 16, &optionalSize) || !ReadU16(bytes, coff + 18, &headers.characteristics)) {
    *why = "damaged: the file ends inside its PE header";
    return std::nullopt;
  }
  const std::uint64_t optional = coff + kCoffHeaderSize;
  std::uint16_t magic = 0;
  // An optionalSize below 2 cannot hold the magic that tells PE32 from PE32+.
  if (optionalSize < 2 || !ReadU16(bytes, optional, &magic)) {
    *why = "damaged: it has no optional header";
    return std::nullopt;
  }
  if (magic != kOptionalMagicPe32 && magic != kOptionalMagicPe32Plus) {
    *why = "damaged: its optional header is of an unknown kind (" + Hex4(magic) + ")";
    return std::nullopt;
  }
  headers.pe32Plus = magic == kOptionalMagicPe32Plus;
  const std::size_t directoriesAt = headers.pe32Plus ? kDirectoriesAtPe32Plus : kDirectoriesAtPe32;
  // Once the whole declared optional header lies in bytes and reaches the directories, the
  // unchecked reads below are in bounds, because each offset they use, up to directoriesAt - 4,
  // lies below optionalSize.
  if (optionalSize < directoriesAt || !IsWithin(bytes.size(), optional, optionalSize)) {
    *why = "damaged: its optional header is cut short";
    return std::nullopt;
  }
  if (headers.pe32Plus) {
    // The image base is 8 bytes at +24 in PE32+ and 4 bytes at +28 in PE32.
    ReadU64(bytes, optional + 24, &headers.imageBase);
  } else {
    std::uint32_t base = 0;
    ReadU32(bytes, optional + 28, &base);
    headers.imageBase = base;
  }
  ReadU32(bytes, optional + 60, &headers.sizeOfHeaders);
  ReadU16(bytes, optional + 68, &headers.subsystem);
  std::uint32_t directoryCount = 0;
  ReadU32(bytes, optional + directoriesAt - 4, &directoryCount);
  // Directories are read only as far as the declared count, the limit of 16 and the header's room
  // all allow; a PE32 header of 224 bytes has room for (224 - 96) / 8 = 16.
  const std::size_t fitting = (optionalSize - directoriesAt) / 8;
  const std::size_t count = std::min<std::size_t>({directoryCount, kDirectoryCountLimit, fitting});
  for (std::size_t i = 0; i < count; ++i) {
    PeDirectory directory;
    ReadU32(bytes, optional + directoriesAt + 8 * i, &directory.rva);
    ReadU32(bytes, optional + directoriesAt + 8 * i + 4, &directory.size);
    headers.directories.push_back(directory);
  }
  // The count is capped before the table's size is computed, so at most 1024 * 40 = 40960 bytes of
  // table are checked and read.
  if (sectionCount > kSectionLimit) {
    *why = "damaged: it claims " + std::to_string(sectionCount) + " sections, more than the " +
           std::to_string(kSectionLimit) + " this reader takes";
    return std::nullopt;
  }
  // The section table follows the optional header at its declared size, not at the end of the
  // fields read.
  const std::uint64_t table = optional + optionalSize;
  if (!IsWithin(bytes.size(), table, std::uint64_t{sectionCount} * kSectionHeaderSize)) {
    *why = "damaged: its section table runs past the end of the file";
    return std::nullopt;
  }
  for (std::size_t i = 0; i < sectionCount; ++i) {
    const std::uint64_t at = table + kSectionHeaderSize * i;
    PeSection section;
    const std::string name = bytes.substr(static_cast<std::size_t>(at), 8);
    // A name filling all 8 bytes has no NUL, so find gives npos and all 8 bytes are kept.
    section.name = name.substr(0, name.find('\0'));
    ReadU32(bytes, at + 8, &section.virtualSize);
    ReadU32(bytes, at + 12, &section.virtualAddress);
    ReadU32(bytes, at + 16, &section.rawSize);
    ReadU32(bytes, at + 20, &section.rawOffset);
    ReadU32(bytes, at + 36, &section.characteristics);
    headers.sections.push_back(section);
  }
  return headers;
}

std::string MachineNameOf(std::uint16_t machine) {
  switch (machine) {
    case kMachineI386: return "i386";
    case kMachineX86_64: return "x86-64";
    case kMachineArm64: return "arm64";
    case 0xa641: return "arm64ec";
    case 0x01c0: return "ARM";
    case 0x01c4: return "ARM Thumb-2";
    case 0x0200: return "IA-64";
    case 0x5032: return "RISC-V 32";
    case 0x5064: return "RISC-V 64";
    case 0x0166: return "MIPS";
    case 0x0184: return "Alpha";
    case 0x01f0: return "PowerPC";
    case 0x0ebc: return "EFI byte code";
    // Any type not listed is shown by its number, through Hex4.
    default: return "machine " + Hex4(machine);
  }
}

std::string WordSizeNameOf(std::uint16_t machine) {
  // Only i386 and x86-64 have a word-size name; every other type, arm64 included, is named by
  // MachineNameOf.
  if (machine == kMachineI386) return "32-bit";
  if (machine == kMachineX86_64) return "64-bit";
  return MachineNameOf(machine);
}

bool IsDll(const PeHeaders& headers) { return (headers.characteristics & kFileDll) != 0; }

bool IsGuiProgram(const PeHeaders& headers) { return headers.subsystem == kSubsystemGui; }

bool IsConsoleProgram(const PeHeaders& headers) { return headers.subsystem == kSubsystemConsole; }

// A directory list shorter than 15 entries gives an empty CLR directory, so the file then counts
// as not .NET.
bool IsDotNet(const PeHeaders& headers) { return DirectoryOf(headers, kClrDirectory).rva != 0; }

PeDirectory DirectoryOf(const PeHeaders& headers, std::size_t index) {
  return index < headers.directories.size() ? headers.directories[index] : PeDirectory();
}

namespace {

// Returns the file offset of rva and how many bytes of the file follow it in its place.
struct FilePlace {
  std::uint64_t offset = 0;
  std::uint64_t available = 0;
};

std::optional<FilePlace> PlaceOfRva(const PeHeaders& headers, std::uint64_t rva, std::uint64_t fileSize) {
  // The first section that holds the rva decides the result; later sections that overlap it are
  // never consulted.
  for (const PeSection& section : headers.sections) {
    // rva is compared with the start before subtracting, so the difference cannot wrap. Only the
    // raw size counts, so an RVA in a section's virtual-only tail is not found in the file.
    if (rva < section.virtualAddress || rva - section.virtualAddress >= section.rawSize) continue;
    const std::uint64_t delta = rva - section.virtualAddress;
    // For example, a section at virtual address 0x1000 with raw offset 0x400 and raw size 0x200
    // maps rva 0x1080 to offset 0x480, with min(0x180, fileSize - 0x480) bytes available.
    const std::uint64_t offset = std::uint64_t{section.rawOffset} + delta;
    // A section whose raw data starts past the file's end gives nothing, and the search does not
    // fall back to the headers.
    if (offset >= fileSize) return std::nullopt;
    return FilePlace{offset, std::min<std::uint64_t>(section.rawSize - delta, fileSize - offset)};
  }
  const std::uint64_t headersEnd = std::min<std::uint64_t>(headers.sizeOfHeaders, fileSize);
  // Within the headers an RVA equals its file offset, bounded by the smaller of SizeOfHeaders and
  // the file size.
  if (rva < headersEnd) return FilePlace{rva, headersEnd - rva};
  return std::nullopt;
}

}  // namespace

std::optional<std::uint64_t> FileOffsetOfRva(const PeHeaders& headers, std::uint64_t rva,
                                             std::uint64_t size, std::uint64_t fileSize) {
  std::optional<FilePlace> place = PlaceOfRva(headers, rva, fileSize);
  // A size of 0 is accepted at any place that exists.
  if (!place || size > place->available) return std::nullopt;
  return place->offset;
}

std::uint64_t FileBytesFromRva(const PeHeaders& headers, std::uint64_t rva, std::uint64_t fileSize) {
  std::optional<FilePlace> place = PlaceOfRva(headers, rva, fileSize);
  return place ? place->available : 0;
}

std::uint64_t ImageEndOf(const PeHeaders& headers) {
  std::uint64_t end = headers.sizeOfHeaders;
  for (const PeSection& section : headers.sections) {
    // Sections with no raw data are skipped, so their raw offset cannot stretch the end.
    if (section.rawSize == 0) continue;
    // For example, headers of 0x400 bytes and sections ending at 0x600 and 0x2a00 give an end of
    // 0x2a00.
    end = std::max(end, std::uint64_t{section.rawOffset} + section.rawSize);
  }
  return end;
}

bool IsWineBuiltinFile(const std::string& bytes) {
  for (const char* mark : {"Wine builtin DLL", "Wine placeholder DLL"}) {
    const std::string text(mark);
    // The mark is looked for at 0x40, just past the 64 bytes ParsePeHeaders requires; a buffer too
    // short to hold it there does not match.
    if (bytes.size() >= 0x40 + text.size() && bytes.compare(0x40, text.size(), text) == 0) return true;
  }
  return false;
}
