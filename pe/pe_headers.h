// The headers of a Windows program or DLL (PE file): the MS-DOS header and its e_lfanew, the
// "PE\0\0" signature, the COFF header, the optional header (PE32 or PE32+) with its data
// directories, and the section table; and how an RVA maps to a place in the file.
#ifndef QUILLON_PE_PE_HEADERS_H_
#define QUILLON_PE_PE_HEADERS_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The machine types a Wine bundle meets.
inline constexpr std::uint16_t kMachineI386 = 0x014c;
inline constexpr std::uint16_t kMachineX86_64 = 0x8664;
inline constexpr std::uint16_t kMachineArm64 = 0xaa64;

// The subsystems of a program with windows of its own and of a console program.
inline constexpr std::uint16_t kSubsystemGui = 2;
inline constexpr std::uint16_t kSubsystemConsole = 3;

// The data directories the reader uses, by their index.
inline constexpr std::size_t kImportDirectory = 1;
inline constexpr std::size_t kResourceDirectory = 2;
inline constexpr std::size_t kDelayImportDirectory = 13;
inline constexpr std::size_t kClrDirectory = 14;

// The most sections read; a file that claims more is damaged.
inline constexpr std::size_t kSectionLimit = 1024;

// The headers must lie within the file's first MiB: its MS-DOS header, PE header and section table.
inline constexpr std::size_t kHeaderWindow = std::size_t{1} << 20;

// One entry of the section table.
struct PeSection {
  std::string name;  // up to eight bytes, without its NUL padding
  std::uint32_t virtualAddress = 0;
  std::uint32_t virtualSize = 0;
  std::uint32_t rawOffset = 0;  // PointerToRawData
  std::uint32_t rawSize = 0;    // SizeOfRawData
  std::uint32_t characteristics = 0;
};

// One data directory: where a table lies in the loaded image, and its size.
struct PeDirectory {
  std::uint32_t rva = 0;
  std::uint32_t size = 0;
};

// What the headers say.
struct PeHeaders {
  std::uint16_t machine = 0;
  bool pe32Plus = false;          // PE32+ (64-bit layout) rather than PE32
  std::uint16_t characteristics = 0;
  std::uint16_t subsystem = 0;
  std::uint64_t imageBase = 0;
  std::uint32_t sizeOfHeaders = 0;
  std::vector<PeDirectory> directories;  // at most 16; missing ones are absent
  std::vector<PeSection> sections;       // in the table's order
};

// Returns the headers read from the start of a file's bytes; nothing, with *why set, when the
// bytes are no Windows program ("not a Windows program ...") or its headers are damaged
// ("damaged: ..."). Reads only within bytes.
std::optional<PeHeaders> ParsePeHeaders(const std::string& bytes, std::string* why);

// Returns the name of a machine type: "i386", "x86-64", "arm64", another known name, or
// "machine 0x1234".
std::string MachineNameOf(std::uint16_t machine);

// Returns how a person calls programs of the machine type: "32-bit", "64-bit", or its name.
std::string WordSizeNameOf(std::uint16_t machine);

// Returns true when the file is a DLL rather than a program (IMAGE_FILE_DLL).
bool IsDll(const PeHeaders& headers);

// Returns true when the program runs with windows of its own (the GUI subsystem).
bool IsGuiProgram(const PeHeaders& headers);

// Returns true when the program runs in a console (the console subsystem).
bool IsConsoleProgram(const PeHeaders& headers);

// Returns true when the file is a .NET assembly (it has a CLR header).
bool IsDotNet(const PeHeaders& headers);

// Returns the directory at index; an empty one when the headers have none there.
PeDirectory DirectoryOf(const PeHeaders& headers, std::size_t index);

// Returns the file offset of the size bytes from rva on, when they lie in the headers or in one
// section's raw data and within a file of fileSize bytes; nothing otherwise.
std::optional<std::uint64_t> FileOffsetOfRva(const PeHeaders& headers, std::uint64_t rva,
                                             std::uint64_t size, std::uint64_t fileSize);

// Returns how many bytes from rva on are in the file, up to the end of the headers or of the
// section holding it, and within fileSize; 0 when rva lies in neither.
std::uint64_t FileBytesFromRva(const PeHeaders& headers, std::uint64_t rva, std::uint64_t fileSize);

// Returns where the headers and the sections' raw data end in the file: the bytes a loader
// reads (whatever follows, such as an installer's appended data, is not part of the image).
std::uint64_t ImageEndOf(const PeHeaders& headers);

// Returns true when the bytes carry the mark Wine puts in its own DLLs and programs, the
// builtin ones and the placeholders it copies into a prefix.
bool IsWineBuiltinFile(const std::string& bytes);

#endif  // QUILLON_PE_PE_HEADERS_H_
