/*
 * Tests the PE header reader on images that MakeTestPe builds. Each test builds fresh bytes and
 * sometimes changes them. It passes them to ReadPeBytes and checks the PeReading's problem, its
 * why text and the headers it holds. The cases cover both optional header layouts, machine names,
 * files that are broken or cut at every point, mapping RVAs to file offsets, dropping data
 * appended after the image, and Wine's builtin mark. No test shares state with another.
 */
#include "pe/pe_headers.h"

#include <gtest/gtest.h>

#include <functional>

#include "pe/pe_file.h"
#include "pe/test_pe.h"

namespace {

// Each case gives the options for MakeTestPe and the image base the reader must find. The machine,
// pe32Plus, dll and subsystem fields are read back below, so each case checks its own options
// rather than fixed values.
TEST(ReadPeBytes, ReadsTheHeadersOfBothLayouts) {
  const struct {
    const char* what;
    TestPeOptions options;
    std::uint64_t imageBase;
  } cases[] = {
      {"PE32+ program", {kMachineX86_64, true, false, kSubsystemGui, {}, {}, false, {}, ""}, 0x140000000ull},
      {"PE32 console program", {kMachineI386, false, false, kSubsystemConsole, {}, {}, false, {}, ""}, 0x400000},
      {"PE32+ arm64 DLL", {kMachineArm64, true, true, kSubsystemGui, {}, {}, false, {}, ""}, 0x140000000ull},
  };
  // SCOPED_TRACE puts the case's name on every failure inside the loop, because all three cases
  // share the same assertions.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const PeReading reading = ReadPeBytes(MakeTestPe(c.options).bytes);
    ASSERT_EQ(reading.problem, PeProblem::kNone) << reading.why;
    const PeHeaders& headers = reading.file.headers;
    EXPECT_EQ(headers.machine, c.options.machine);
    EXPECT_EQ(headers.pe32Plus, c.options.pe32Plus);
    EXPECT_EQ(IsDll(headers), c.options.dll);
    EXPECT_EQ(IsGuiProgram(headers), c.options.subsystem == kSubsystemGui);
    EXPECT_EQ(IsConsoleProgram(headers), c.options.subsystem == kSubsystemConsole);
    EXPECT_FALSE(IsDotNet(headers));
    EXPECT_EQ(headers.imageBase, c.imageBase);
    // ASSERT rather than EXPECT, because the two index reads below would run past the vector if
    // the count were wrong.
    ASSERT_EQ(headers.sections.size(), 2u);
    EXPECT_EQ(headers.sections[0].name, ".rsrc");
    EXPECT_EQ(headers.sections[1].name, ".rdata");
    EXPECT_EQ(headers.directories.size(), 16u);
  }
}

// Known machines get short names. 0x0200 is named IA-64 too, and any other number comes out as
// "machine 0x" followed by four hex digits. For arm64, WordSizeNameOf gives the machine's name
// instead of a word size.
TEST(MachineNameOf, NamesTheMachinesAWrapperMeets) {
  EXPECT_EQ(MachineNameOf(kMachineI386), "i386");
  EXPECT_EQ(MachineNameOf(kMachineX86_64), "x86-64");
  EXPECT_EQ(MachineNameOf(kMachineArm64), "arm64");
  EXPECT_EQ(MachineNameOf(0x0200), "IA-64");
  EXPECT_EQ(MachineNameOf(0x1234), "machine 0x1234");
  EXPECT_EQ(WordSizeNameOf(kMachineI386), "32-bit");
  EXPECT_EQ(WordSizeNameOf(kMachineX86_64), "64-bit");
  EXPECT_EQ(WordSizeNameOf(kMachineArm64), "arm64");
}

// Each change to a good file that no loader would take gives the words for it, never a crash.
TEST(ReadPeBytes, SaysWhatIsWrongWithABrokenFile) {
  const TestPe good = MakeTestPe(TestPeOptions());
  // The COFF header begins after the four-byte PE signature at e_lfanew. In it, coff + 2 holds
  // NumberOfSections and coff + 16 holds SizeOfOptionalHeader, the two fields the cases below
  // poke.
  const std::size_t coff = kTestLfanew + 4;
  const struct {
    const char* what;
    std::function<void(std::string*)> change;
    PeProblem problem;
    const char* why;
  } cases[] = {
      {"empty", [](std::string* b) { b->clear(); }, PeProblem::kNotWindowsProgram, "not a Windows program"},
      {"text", [](std::string* b) { *b = "#!/bin/sh\necho hello\n"; }, PeProblem::kNotWindowsProgram,
       "not a Windows program"},
      {"MS-DOS program", [](std::string* b) { b->resize(kTestLfanew); }, PeProblem::kNotWindowsProgram,
       "not a Windows program (an MS-DOS program, or a Windows program cut short)"},
      {"e_lfanew past the end", [](std::string* b) { PokeU32(b, 0x3c, 0xFFFFFFF0u); }, PeProblem::kNotWindowsProgram,
       "not a Windows program (an MS-DOS program, or a Windows program cut short)"},
      {"16-bit program", [](std::string* b) { (*b)[kTestLfanew] = 'N'; (*b)[kTestLfanew + 1] = 'E'; },
       PeProblem::kNotWindowsProgram, "not a Windows program (a 16-bit program for Windows 3 or OS/2)"},
      {"cut in the COFF header", [](std::string* b) { b->resize(kTestLfanew + 10); }, PeProblem::kDamaged,
       "damaged: the file ends inside its PE header"},
      {"cut in the optional header", [](std::string* b) { b->resize(kTestLfanew + 60); }, PeProblem::kDamaged,
       "damaged: its optional header is cut short"},
      {"no optional header", [&](std::string* b) { PokeU16(b, coff + 16, 0); }, PeProblem::kDamaged,
       "damaged: it has no optional header"},
      {"optional header too short", [&](std::string* b) { PokeU16(b, coff + 16, 100); }, PeProblem::kDamaged,
       "damaged: its optional header is cut short"},
      {"unknown optional header", [&](std::string* b) { PokeU16(b, good.optionalHeader, 0x107); },
       PeProblem::kDamaged, "damaged: its optional header is of an unknown kind (0x0107)"},
      {"too many sections", [&](std::string* b) { PokeU16(b, coff + 2, 2000); }, PeProblem::kDamaged,
       "damaged: it claims 2000 sections, more than the 1024 this reader takes"},
      {"section table cut", [&](std::string* b) { PokeU16(b, coff + 2, 1000); }, PeProblem::kDamaged,
       "damaged: its section table runs past the end of the file"},
  };
  // Every case is checked on both the problem and the exact words, so a changed message shows up
  // as a test failure.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each change is applied to a fresh copy of the good bytes, so no case sees another case's
    // damage.
    std::string bytes = good.bytes;
    c.change(&bytes);
    const PeReading reading = ReadPeBytes(bytes);
    EXPECT_EQ(reading.problem, c.problem);
    EXPECT_EQ(reading.why, c.why);
  }
}

// Every cut of a good file and every byte of its headers set to 0x00 and 0xFF in turn reads
// within the bytes: a result or a reason, never a crash.
TEST(ReadPeBytes, EveryCutAndEveryHeaderByteIsSafe) {
  // An import is added so the image holds more tables whose bounds can be cut through.
  TestPeOptions options;
  options.imports = {{"kernel32.dll", {"ExitProcess"}}};
  const TestPe good = MakeTestPe(options);
  // Every prefix is read, from 0 bytes up to the whole file. A failure must always come with a
  // non-empty reason.
  for (std::size_t size = 0; size <= good.bytes.size(); ++size) {
    const PeReading reading = ReadPeBytes(good.bytes.substr(0, size));
    if (reading.problem != PeProblem::kNone) {
      EXPECT_FALSE(reading.why.empty());
    }
  }
  // The bytes changed run from the start through 80 bytes of the section table, which is two
  // 40-byte section entries.
  for (std::size_t at = 0; at < good.sectionTable + 80; ++at) {
    for (char value : {'\0', '\xFF'}) {
      std::string bytes = good.bytes;
      bytes[at] = value;
      const PeReading reading = ReadPeBytes(bytes);
      if (reading.problem != PeProblem::kNone) {
        EXPECT_FALSE(reading.why.empty()) << at;
      }
    }
  }
}

// FileOffsetOfRva takes the headers, an RVA, a length and the file size, and gives an offset only
// when all the bytes lie in the file.
TEST(FileOffsetOfRva, MapsOnlyWhatLiesInTheFile) {
  TestPeOptions options;
  options.imports = {{"kernel32.dll", {"ExitProcess"}}};
  const TestPe pe = MakeTestPe(options);
  const PeReading reading = ReadPeBytes(pe.bytes);
  ASSERT_EQ(reading.problem, PeProblem::kNone);
  const PeHeaders& headers = reading.file.headers;
  const std::uint64_t size = reading.file.bytes.size();
  EXPECT_EQ(FileOffsetOfRva(headers, pe.importSectionRva, 20, size), pe.importSection);
  EXPECT_EQ(FileOffsetOfRva(headers, pe.importSectionRva + 5, 1, size), pe.importSection + 5);
  // An RVA below the first section lies in the headers and maps to the same offset.
  EXPECT_EQ(FileOffsetOfRva(headers, 0x10, 4, size), 0x10u);  // in the headers
  // Four bytes starting two before the end of the section's raw data cross its end, so there is no
  // offset.
  EXPECT_FALSE(FileOffsetOfRva(headers, pe.importSectionRva + kTestFileAlignment - 2, 4, size));
  EXPECT_FALSE(FileOffsetOfRva(headers, 0xFFFFFFFFull, 1, size));
  // A length of 2^64 − 1 must not wrap around when added to the RVA.
  EXPECT_FALSE(FileOffsetOfRva(headers, pe.importSectionRva, 0xFFFFFFFFFFFFFFFFull, size));
  EXPECT_EQ(FileBytesFromRva(headers, pe.importSectionRva, size), kTestFileAlignment);
  EXPECT_EQ(ImageEndOf(headers), pe.bytes.size());
}

// Bytes after the image (an installer's archive) are not kept; the image must fit the bound.
TEST(ReadPeBytes, KeepsTheImageAndLeavesAppendedData) {
  // 5000 bytes appended after the image must be dropped, leaving exactly the image's bytes.
  const TestPe pe = MakeTestPe(TestPeOptions());
  PeReading reading = ReadPeBytes(pe.bytes + std::string(5000, 'x'));
  ASSERT_EQ(reading.problem, PeProblem::kNone);
  EXPECT_TRUE(IsSameBytes(reading.file.bytes, pe.bytes));

  std::string huge = pe.bytes;
  // The second section entry starts 40 bytes into the table, and offset 16 of an entry is its
  // SizeOfRawData. Setting it to kPeFileLimit makes headers plus sections exceed the limit.
  PokeU32(&huge, pe.sectionTable + 40 + 16, static_cast<std::uint32_t>(kPeFileLimit));  // raw size
  // The file is padded so the claimed raw data is really present, leaving only the size bound to
  // fail.
  huge.resize(kPeFileLimit + 4096, '\0');
  reading = ReadPeBytes(std::move(huge));
  EXPECT_EQ(reading.problem, PeProblem::kTooLarge);
  // Only the start of the message is checked; the sizes that follow it depend on the image.
  EXPECT_EQ(reading.why.find("too large: its headers and sections take "), 0u) << reading.why;
}

// The mark is written at offset 0x40, right after the 64-byte MS-DOS header. Both the builtin and
// the placeholder texts count as the mark.
TEST(IsWineBuiltinFile, KnowsWinesMark) {
  std::string bytes = MakeTestPe(TestPeOptions()).bytes;
  EXPECT_FALSE(IsWineBuiltinFile(bytes));
  bytes.replace(0x40, 16, "Wine builtin DLL");
  EXPECT_TRUE(IsWineBuiltinFile(bytes));
  bytes.replace(0x40, 20, "Wine placeholder DLL");
  EXPECT_TRUE(IsWineBuiltinFile(bytes));
}

}  // namespace
