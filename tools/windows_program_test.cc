// Telling a Windows program from a DLL and from other files by the headers pe/ reads.
#include "tools/windows_program.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "pe/test_pe.h"
#include "tools/test_archives.h"

namespace {

// The 4 bytes at offset 0x3C of the MS-DOS header hold e_lfanew, the offset of the PE signature.
std::string WithLfanew(std::string bytes, std::uint32_t lfanew) {
  PokeU32(&bytes, 0x3C, lfanew);
  return bytes;
}

TEST(WindowsProgram, TellsProgramsFromDllsAndOtherFilesByTheirHeaders) {
  const TestPe made = MakeTestPe(TestPeOptions());
  const std::string& program = made.bytes;
  const std::string dll = TestPeBytes(true);
  std::string noSignature = program;
  // kTestLfanew + 1 is the second byte of the "PE\0\0" signature, so the signature no longer
  // matches.
  noSignature[kTestLfanew + 1] = 'X';
  std::string noOptionalHeader = program;
  // The optional header begins with its magic, so 0x1234 there names a kind pe/ does not know.
  PokeU16(&noOptionalHeader, made.optionalHeader, 0x1234);
  TestPeOptions arm;
  arm.machine = kMachineArm64;
  // The kind comes from the headers alone: a program built for ARM64 is still kProgram, and only a
  // head starting with "MZ" can be kMzOnly.
  const struct {
    const char* what;
    std::string head;
    WindowsFileKind kind;
  } cases[] = {
      {"a program", program, WindowsFileKind::kProgram},
      {"a DLL", dll, WindowsFileKind::kDll},
      {"a program for another machine", MakeTestPe(arm).bytes, WindowsFileKind::kProgram},
      {"empty", "", WindowsFileKind::kOther},
      {"an ELF file", "\x7f" "ELF\2\1\1", WindowsFileKind::kOther},
      {"a zip archive", std::string("PK\3\4", 4) + std::string(60, '\0'), WindowsFileKind::kOther},
      {"MZ alone, as the tests' stand-ins", "MZ stand-in\n", WindowsFileKind::kMzOnly},
      {"no PE signature where e_lfanew points", noSignature, WindowsFileKind::kMzOnly},
      {"e_lfanew past the end", WithLfanew(program, 0x7FFFFFF0), WindowsFileKind::kMzOnly},
      {"e_lfanew pointing into the MZ header", WithLfanew(program, 0x10), WindowsFileKind::kMzOnly},
      {"a COFF header cut short", program.substr(0, kTestLfanew + 4 + 10), WindowsFileKind::kMzOnly},
      {"an optional header of an unknown kind", noOptionalHeader, WindowsFileKind::kMzOnly},
      {"a section table cut short", program.substr(0, made.sectionTable + 40), WindowsFileKind::kMzOnly},
      {"the headers and nothing more", program.substr(0, made.sectionTable + 2 * 40), WindowsFileKind::kProgram},
  };
  for (const auto& c : cases) EXPECT_EQ(KindOfWindowsHead(c.head), c.kind) << c.what;
}

TEST(WindowsProgram, ReadsFilesOnlySoFar) {
  // mkdtemp replaces the XXXXXX with a unique name and creates the folder there.
  char pattern[] = "/tmp/quillon-pe.XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string folder = pattern;
  // A PE header beyond the bytes read is not looked for.
  const std::string program = TestPeBytes(false);
  // far is padded to kWindowsHeadBytes plus the image's size, with e_lfanew set to
  // kWindowsHeadBytes. The image's bytes from its signature on are then copied there, so the
  // headers lie wholly past what KindOfWindowsFile reads.
  std::string far = WithLfanew(TestPeBytes(false, kWindowsHeadBytes + program.size()), kWindowsHeadBytes);
  far.replace(kWindowsHeadBytes, program.size() - kTestLfanew, program.substr(kTestLfanew));
  const struct {
    const char* name;
    std::string bytes;
    WindowsFileKind kind;
  } files[] = {{"near.exe", program, WindowsFileKind::kProgram},
               {"far.exe", far, WindowsFileKind::kMzOnly}};
  for (const auto& f : files) {
    std::FILE* out = std::fopen((folder + "/" + f.name).c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(f.bytes.data(), 1, f.bytes.size(), out);
    std::fclose(out);
    EXPECT_EQ(KindOfWindowsFile(folder + "/" + f.name), f.kind) << f.name;
  }
  EXPECT_EQ(KindOfWindowsFile(folder + "/missing.exe"), WindowsFileKind::kUnreadable);
  // A folder is no regular file, so nothing is read and the kind is kUnreadable.
  EXPECT_EQ(KindOfWindowsFile(folder), WindowsFileKind::kUnreadable) << "a folder";
  EXPECT_TRUE(IsWindowsProgram(folder + "/near.exe"));
  std::filesystem::remove_all(folder);
}

}  // namespace
