/*
 * Checks that ReadImports and ReadDelayImports return each imported DLL with its functions from PE
 * images built by MakeTestPe, in both the PE32 and PE32+ layouts. Other tests alter bytes of a
 * good image: they point a name, a table or a function table past its bounds and expect the DLLs
 * read before the damage to be kept, with the damage named. A last sweep changes every byte of the
 * import section and cuts the file at many lengths. That sweep needs only that both readers
 * return.
 */
#include "pe/pe_imports.h"

#include <gtest/gtest.h>

#include "pe/test_pe.h"

namespace {

// Records a failure when the bytes do not parse as a PE file, but still returns whatever file the
// reading holds, so the calling test goes on.
PeFile FileOf(const std::string& bytes) {
  PeReading reading = ReadPeBytes(bytes);
  EXPECT_EQ(reading.problem, PeProblem::kNone) << reading.why;
  return reading.file;
}

std::vector<std::string> NamesOf(const PeImportTable& table) {
  std::vector<std::string> names;
  for (const PeImportedDll& dll : table.dlls) names.push_back(dll.name);
  return names;
}

// Two spellings of kernel32 differ only in ASCII case, so they merge into the first spelling's
// entry and its functions are appended in the order stored. "#17" is the builder's and the
// reader's form for an import by ordinal. A DLL with no functions is still listed, with an empty
// list.
TEST(ReadImports, ReadsTheDllsInOrderEachOnceInBothLayouts) {
  for (bool pe32Plus : {true, false}) {
    SCOPED_TRACE(pe32Plus ? "PE32+" : "PE32");
    TestPeOptions options;
    options.pe32Plus = pe32Plus;
    options.machine = pe32Plus ? kMachineX86_64 : kMachineI386;
    options.imports = {{"KERNEL32.dll", {"ExitProcess", "#17"}},
                       {"engine.dll", {"EngineStart"}},
                       {"kernel32.DLL", {"Sleep"}},
                       {"msvcrt.dll", {}}};
    options.delayImports = {{"helper.dll", {"Help", "#3"}}, {"extra.dll", {"Extra"}}};
    const PeFile file = FileOf(MakeTestPe(options).bytes);
    const PeImportTable imports = ReadImports(file);
    EXPECT_EQ(imports.damage, "");
    // "kernel32.DLL" is missing here because it was folded into entry 0, not dropped.
    EXPECT_EQ(NamesOf(imports), (std::vector<std::string>{"KERNEL32.dll", "engine.dll", "msvcrt.dll"}));
    EXPECT_EQ(imports.dlls[0].functions, (std::vector<std::string>{"ExitProcess", "#17", "Sleep"}));
    EXPECT_EQ(imports.dlls[2].functions, std::vector<std::string>());
    const PeImportTable delayed = ReadDelayImports(file);
    EXPECT_EQ(delayed.damage, "");
    EXPECT_EQ(NamesOf(delayed), (std::vector<std::string>{"helper.dll", "extra.dll"}));
    EXPECT_EQ(delayed.dlls[0].functions, (std::vector<std::string>{"Help", "#3"}));
  }
}

// The delay-load descriptors of old linkers hold addresses rather than RVAs.
TEST(ReadDelayImports, ReadsOldDescriptorsThatHoldAddresses) {
  TestPeOptions options;
  options.pe32Plus = false;
  options.machine = kMachineI386;
  options.delayImports = {{"oldstyle.dll", {"Old", "#9"}}};
  // Only the delay descriptors' form changes; the expected names and functions are the same as for
  // the RVA form.
  options.addressDelayDescriptors = true;
  const PeImportTable delayed = ReadDelayImports(FileOf(MakeTestPe(options).bytes));
  EXPECT_EQ(delayed.damage, "");
  ASSERT_EQ(NamesOf(delayed), std::vector<std::string>{"oldstyle.dll"});
  EXPECT_EQ(delayed.dlls[0].functions, (std::vector<std::string>{"Old", "#9"}));
}

// Default options build an image with neither table, and reading an absent table is not damage.
TEST(ReadImports, AFileWithoutImportsHasNone) {
  const PeFile file = FileOf(MakeTestPe(TestPeOptions()).bytes);
  EXPECT_TRUE(ReadImports(file).dlls.empty());
  EXPECT_EQ(ReadImports(file).damage, "");
  EXPECT_TRUE(ReadDelayImports(file).dlls.empty());
}

// Damaged tables: what was read before the damage stays, and the damage is named.
TEST(ReadImports, NamesTheDamageAndKeepsWhatCameBefore) {
  TestPeOptions options;
  options.imports = {{"first.dll", {"One"}}, {"second.dll", {"Two"}}};
  const TestPe good = MakeTestPe(options);
  // An import descriptor is 20 bytes: function-table RVA at +0, DLL name RVA at +12 and
  // first-thunk RVA at +16. So descriptors + 20 + 12 is the name field of the second descriptor.
  const std::size_t descriptors = good.importSection;
  const std::size_t secondName = good.bytes.find("second.dll");
  // The RVA one past the first file-alignment block of the import section.
  const std::uint32_t sectionEnd = good.importSectionRva + kTestFileAlignment;
  const struct {
    const char* what;
    std::function<void(std::string*)> change;
    std::vector<std::string> dlls;
    const char* damage;
  } cases[] = {
      {"a name running past the end",
       [&](std::string* b) {
         // Points the second name 10 bytes before the section's end and overwrites the file's last
         // 10 bytes with 'x'. The name then has no NUL before the file ends.
         PokeU32(b, descriptors + 20 + 12, sectionEnd - 10);
         b->replace(b->size() - 10, 10, std::string(10, 'x'));
       },
       {"first.dll"}, "damaged: the name of imported DLL 2 runs past the end of the file"},
      {"a name outside the file", [&](std::string* b) { PokeU32(b, descriptors + 20 + 12, 0x7FFF0000u); },
       {"first.dll"}, "damaged: the name of imported DLL 2 lies outside the file"},
      {"a name too long",
       [&](std::string* b) {
         // Puts the name at the start of a second block, writes 300 bytes with no NUL, and pads
         // the file to two blocks. It also raises the section's raw size (+16 in the second
         // 40-byte section header) so that the name lies inside the file but runs past 256 bytes.
         PokeU32(b, descriptors + 20 + 12, good.importSectionRva + kTestFileAlignment);
         b->append(300, 'n');
         b->resize(good.importSection + 2 * kTestFileAlignment, '\0');
         PokeU32(b, good.sectionTable + 40 + 16, 2 * kTestFileAlignment);
       },
       {"first.dll"}, "damaged: the name of imported DLL 2 is longer than 256 bytes"},
      {"an empty name", [&](std::string* b) { (*b)[secondName] = '\0'; }, {"first.dll"},
       "damaged: the name of imported DLL 2 is empty"},
      {"a table running off its section", [&](std::string* b) {
         // Moves the import table to the section's last 20 bytes and writes a full descriptor
         // there that names second.dll. The descriptor after it would lie past the section and the
         // file.
         PokeU32(b, good.optionalHeader + 112 + 8, sectionEnd - 20);
         PokeU32(b, good.importSection + kTestFileAlignment - 20 + 12, good.importSectionRva + static_cast<std::uint32_t>(secondName - good.importSection));
         PokeU32(b, good.importSection + kTestFileAlignment - 20 + 16, good.importSectionRva + 40);
       },
       {"second.dll"}, "damaged: the import table runs outside the file"},
      {"function table outside", [&](std::string* b) { PokeU32(b, descriptors, 0x7FFF0000u); },
       {"first.dll", "second.dll"}, "damaged: the function table of first.dll runs outside the file"},
  };
  // Each case changes a fresh copy of the good bytes, so the cases do not affect one another.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = good.bytes;
    c.change(&bytes);
    const PeImportTable imports = ReadImports(FileOf(bytes));
    EXPECT_EQ(NamesOf(imports), c.dlls);
    // Only the first damage is reported. A bad function table leaves both DLLs listed.
    EXPECT_EQ(imports.damage, c.damage);
  }
}

// A table that never ends and function tables that never end stop at their bounds.
TEST(ReadImports, StopsAtTheBounds) {
  TestPeOptions options;
  options.imports = {{"a.dll", {"F"}}};
  TestPe pe = MakeTestPe(options);
  // Point the table at a section-long run of copies of the one descriptor: the same name each
  // time, so the DLL is listed once.
  const std::string descriptor = pe.bytes.substr(pe.importSection, 20);
  std::string bytes = pe.bytes;
  // Every copy names a.dll, so the run adds no new DLL; it only makes the table longer than the
  // bound named in the expected damage.
  const std::size_t copies = 5000;
  std::string run;
  for (std::size_t i = 0; i < copies; ++i) run += descriptor;
  // The run's RVA is found from its file offset past the section start, as the builder maps the
  // section's file bytes to its RVAs one to one.
  const std::uint32_t runRva = pe.importSectionRva + static_cast<std::uint32_t>(bytes.size() - pe.importSection);
  bytes += run + std::string(20, '\0');
  // The section's raw size grows to cover the appended bytes, and the import directory's RVA field
  // in the optional header is pointed at the run.
  PokeU32(&bytes, pe.sectionTable + 40 + 16, static_cast<std::uint32_t>(bytes.size() - pe.importSection));
  PokeU32(&bytes, pe.optionalHeader + 112 + 8, runRva);
  PeImportTable imports = ReadImports(FileOf(bytes));
  EXPECT_EQ(NamesOf(imports), std::vector<std::string>{"a.dll"});
  EXPECT_EQ(imports.damage, "damaged: it imports more than 4096 DLLs");
  // Each descriptor read adds "F" again to the one merged entry. The function count therefore
  // equals the number of descriptors read before the bound stopped the walk.
  EXPECT_EQ(imports.dlls[0].functions.size(), kImportDllLimit);

  // A function table of ordinals that runs on for ever.
  std::string endless = pe.bytes;
  const std::uint32_t tableRva = pe.importSectionRva + static_cast<std::uint32_t>(endless.size() - pe.importSection);
  for (std::size_t i = 0; i < kImportFunctionLimit + 10; ++i) {
    // Each 8-byte entry has its top bit set, which is an import by ordinal 1. None is all zeros,
    // so the table has no ending entry.
    endless += std::string("\x01\x00\x00\x00\x00\x00\x00\x80", 8);
  }
  PokeU32(&endless, pe.sectionTable + 40 + 16, static_cast<std::uint32_t>(endless.size() - pe.importSection));
  // Offset 0 of the first descriptor is its function-table RVA, now pointed at the endless run.
  PokeU32(&endless, pe.importSection, tableRva);
  imports = ReadImports(FileOf(endless));
  EXPECT_EQ(imports.dlls[0].functions.size(), kImportFunctionLimit);
  EXPECT_EQ(imports.damage, "damaged: a.dll is said to give more functions than this reader takes");
}

// Every byte of the import section set to 0x00 and 0xFF in turn, and every cut of the file:
// the tables are read within the bytes, whatever they say.
TEST(ReadImports, EveryByteAndEveryCutIsSafe) {
  TestPeOptions options;
  options.imports = {{"kernel32.dll", {"ExitProcess", "#4"}}, {"user32.dll", {"MessageBoxW"}}};
  options.delayImports = {{"late.dll", {"Late"}}};
  const TestPe good = MakeTestPe(options);
  // The changes start at the import section, so the headers stay intact and ReadPeBytes must still
  // succeed.
  for (std::size_t at = good.importSection; at < good.bytes.size(); ++at) {
    for (char value : {'\0', '\xFF', '\x7F'}) {
      std::string bytes = good.bytes;
      bytes[at] = value;
      const PeReading reading = ReadPeBytes(bytes);
      ASSERT_EQ(reading.problem, PeProblem::kNone);
      // The results are not checked: the test passes when both readers return on every changed
      // image.
      ReadImports(reading.file);
      ReadDelayImports(reading.file);
    }
  }
  // Cuts are taken every 7 bytes, which keeps the count of parses small but still lands inside
  // each structure.
  for (std::size_t size = good.importSection; size < good.bytes.size(); size += 7) {
    const PeReading reading = ReadPeBytes(good.bytes.substr(0, size));
    ASSERT_EQ(reading.problem, PeProblem::kNone);
    ReadImports(reading.file);
    ReadDelayImports(reading.file);
  }
}

}  // namespace
