// Real Windows files read by the PE reader and compared with what other tools read in them:
// the sample program, Wine's own programs, and programs built here with mingw-w64 (and clang
// with lld for delay-load imports); imports against objdump and llvm-readobj, icons and
// versions against wrestool and icotool.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <utility>

#include "bundle/shell.h"
#include "bundle/text_file.h"
#include "pe/api_set_schema.h"
#include "pe/pe_file.h"
#include "pe/pe_icon.h"
#include "pe/pe_imports.h"
#include "pe/pe_resources.h"
#include "pe/test_pe.h"
#include "pe/version_resource.h"
#include "pe/windows_build.h"
#include "platform/programs.h"

namespace fs = std::filesystem;

namespace {

// Wine's Windows-side files as Debian installs them, for each architecture.
const std::pair<const char*, std::uint16_t> kWineFolders[] = {
    {"/usr/lib/x86_64-linux-gnu/wine/x86_64-windows", kMachineX86_64},
    {"/usr/lib/i386-linux-gnu/wine/i386-windows", kMachineI386},
};

// The imports llvm-readobj reads: each table's DLLs, with their functions ("#N" by ordinal).
struct ToolImports {
  // Names from each "Import {" block, in the order llvm-readobj prints them.
  std::vector<std::string> dlls;
  // Function lists keyed by DLL name and filled from both kinds of block, so a DLL named in both
  // tables gets one merged list.
  std::map<std::string, std::vector<std::string>> functions;
  // Names from each "DelayImport {" block.
  std::vector<std::string> delayed;
};

// Scans the tool's output line by line: a block opener resets dll, the first "  Name: " line after
// it names the DLL and goes to dlls or delayed, and every "  Symbol: " line is added to that DLL's
// list; a further Name line while dll is set is ignored.
ToolImports ReadobjImports(const std::string& file) {
  ToolImports imports;
  bool delayed = false;
  std::string dll;
  for (const std::string& line : SplitLines(OutputOf("llvm-readobj --coff-imports " + QuoteForShell(file)))) {
    if (line == "Import {" || line == "DelayImport {") {
      delayed = line == "DelayImport {";
      dll.clear();
    } else if (line.compare(0, 8, "  Name: ") == 0 && dll.empty()) {
      dll = line.substr(8);
      (delayed ? imports.delayed : imports.dlls).push_back(dll);
    } else if (line.compare(0, 10, "  Symbol: ") == 0) {
      const std::string symbol = line.substr(10);
      const std::size_t open = symbol.rfind(" (");
      const std::string name = symbol.substr(0, open);
      // The name is what precedes the last " (": with symbol "Foo (12)" open is 3 and the name is
      // "Foo"; with " (5)" open is 0, the name is empty, and the text inside the brackets gives
      // "#5".
      imports.functions[dll].push_back(name.empty() ? "#" + symbol.substr(open + 2, symbol.size() - open - 3) : name);
    }
  }
  return imports;
}

// DLL names of a table in the reader's order, the form the tools' lists are compared against.
std::vector<std::string> NamesOf(const PeImportTable& table) {
  std::vector<std::string> names;
  for (const PeImportedDll& dll : table.dlls) names.push_back(dll.name);
  return names;
}

// The images icotool lists of an .ico file, as "WIDTHxHEIGHT/BITS".
std::vector<std::string> IcotoolImages(const std::string& ico) {
  std::vector<std::string> images;
  for (const std::string& line : SplitLines(OutputOf("icotool -l " + QuoteForShell(ico)))) {
    // Takes the value after "--key=" up to the next space (or the line's end), or "?" when the key
    // is absent; for "--width=16 --height=16", field("width") skips the 8 characters of "--width="
    // and gives "16".
    auto field = [&](const std::string& key) {
      const std::size_t at = line.find("--" + key + "=");
      return at == std::string::npos ? std::string("?") : line.substr(at + key.size() + 3, line.find(' ', at) - at - key.size() - 3);
    };
    // Each listed line becomes one entry, even a line lacking every key, which gives "?x?/?".
    images.push_back(field("width") + "x" + field("height") + "/" + field("bit-depth"));
  }
  return images;
}

// The same "WIDTHxHEIGHT/BITS" form built from the reader's images, so the two lists compare
// directly.
std::vector<std::string> DescribeImages(const ProgramIcon& icon) {
  std::vector<std::string> images;
  for (const IcoImage& image : icon.images) {
    images.push_back(std::to_string(image.width) + "x" + std::to_string(image.height) + "/" +
                     std::to_string(image.bitCount));
  }
  return images;
}

// Gives each test a fresh folder under /tmp, removed with all its contents afterwards, and a place
// for the name of a missing tool.
class RealPe : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the Xs in place, so the pattern is a writable array rather than a literal.
    char pattern[] = "/tmp/quillon-pe-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
  }
  void TearDown() override {
    // folder stays empty when mkdtemp failed, and then nothing is removed.
    if (!folder.empty()) fs::remove_all(folder);
  }

  // Skips the test unless every tool is on PATH.
  bool HasTools(std::initializer_list<const char*> tools) {
    // Stops at the first tool not found and keeps its name in missing for the caller's skip
    // message; skipping is left to the caller.
    for (const char* tool : tools) {
      if (FindProgramOnPath(tool).empty()) {
        missing = std::string(tool) + " is not installed";
        return false;
      }
    }
    return true;
  }

  // Expects the reader's icon of file to be the .ico file wrestool writes of the same group,
  // and icotool to read the images the reader describes.
  void ExpectIconAsWrestoolGivesIt(const std::string& file, const PeFile& pe, const PeResourceTree& tree) {
    std::string why;
    const std::optional<ProgramIcon> icon = ReadMainIcon(pe, tree, &why);
    ASSERT_TRUE(icon) << why;
    const std::string name = DescribeResourceName(icon->group);
    // Asks wrestool for the same group by type 14 (group icon) and the reader's name for it; a
    // numbered group's description is passed without its first character.
    const std::string wrestool = OutputOf("wrestool -x --type=14 --name=" +
                                          QuoteForShell(icon->group.isText ? name : name.substr(1)) + " " +
                                          QuoteForShell(file));
    // wrestool writes as many bytes again as the group resource holds after the last image
    // (what follows that image in the file); the .ico file is what comes before them.
    const std::size_t groupSize = FindResources(tree, kResourceGroupIcon, icon->group).front().size;
    // Appending wrestool's bytes beyond the .ico's length makes the two equal exactly when the
    // .ico is a prefix of wrestool's output, and IsSameBytes then reports where they part.
    EXPECT_TRUE(IsSameBytes(icon->ico + wrestool.substr(std::min(icon->ico.size(), wrestool.size())), wrestool));
    // For example, a 1000-byte .ico from a 48-byte group resource must come out of wrestool as
    // 1048 bytes.
    EXPECT_EQ(wrestool.size(), icon->ico.size() + groupSize);
    const std::string ico = folder + "/icon.ico";
    // icotool reads files, so the .ico goes into this test's folder first.
    ASSERT_TRUE(WriteBytes(ico, icon->ico));
    EXPECT_EQ(IcotoolImages(ico), DescribeImages(*icon));
  }

  std::string folder;
  std::string missing;
};

TEST_F(RealPe, TheSampleProgramsAsObjdumpAndWrestoolReadThem) {
  if (!HasTools({"x86_64-w64-mingw32-objdump", "wrestool", "icotool"})) GTEST_SKIP() << "skipped: " << missing;
  // Both architectures of the sample program get the same checks, each with its own expected
  // machine.
  const std::pair<std::string, std::uint16_t> samples[] = {{QUILLON_SAMPLE_EXE, kMachineX86_64},
                                                           {QUILLON_SAMPLE32_EXE, kMachineI386}};
  for (const auto& [exe, machine] : samples) {
    // A missing sample skips the whole test, even after the other sample was checked.
    if (exe.empty() || !fs::exists(exe)) GTEST_SKIP() << "skipped: the sample program was not built (no mingw-w64)";
    SCOPED_TRACE(exe);
    const PeReading reading = ReadPeFile(exe);
    ASSERT_EQ(reading.problem, PeProblem::kNone) << reading.why;
    const PeFile& file = reading.file;
    EXPECT_EQ(file.headers.machine, machine);
    // PE32+ headers are expected exactly for the x86-64 sample.
    EXPECT_EQ(file.headers.pe32Plus, machine == kMachineX86_64);
    EXPECT_TRUE(IsGuiProgram(file.headers));
    EXPECT_FALSE(IsDll(file.headers));
    const PeImportTable imports = ReadImports(file);
    EXPECT_EQ(imports.damage, "");
    // The x86-64 objdump is run on the 32-bit sample too; its "DLL Name:" lines must match the
    // reader's DLLs in order.
    EXPECT_EQ(NamesOf(imports),
              LinesAfter(OutputOf("x86_64-w64-mingw32-objdump -p " + QuoteForShell(exe)), "DLL Name:"));
    const PeResourceTree tree = ReadResourceTree(file);
    EXPECT_EQ(tree.damage, "");
    ExpectIconAsWrestoolGivesIt(exe, file, tree);
    const std::optional<std::string> version = VersionResourceBytes(file, tree);
    ASSERT_TRUE(version);
    // Type 16 is the version resource; with --raw wrestool writes the resource's bytes as they
    // are, and they must equal the reader's byte for byte.
    EXPECT_TRUE(IsSameBytes(*version, OutputOf("wrestool -x --raw --type=16 " + QuoteForShell(exe))));
    const std::optional<VersionResource> parsed = ParseVersionResource(*version);
    ASSERT_TRUE(parsed);
    EXPECT_FALSE(ProgramVersionOf(*parsed).empty());
  }
}

// Wine's own programs, real Windows files that nobody here wrote: imports as objdump and
// llvm-readobj read them (functions too), icons as wrestool and icotool read them.
TEST_F(RealPe, WinesOwnProgramsAsOtherToolsReadThem) {
  if (!HasTools({"x86_64-w64-mingw32-objdump", "llvm-readobj", "wrestool", "icotool"})) {
    GTEST_SKIP() << "skipped: " << missing;
  }
  // Counts the programs found, so the test skips only when none of the six is installed and checks
  // whichever are.
  int read = 0;
  for (const auto& [wineFolder, machine] : kWineFolders) {
    for (const char* name : {"notepad.exe", "regedit.exe", "winemine.exe"}) {
      const std::string exe = std::string(wineFolder) + "/" + name;
      if (!fs::exists(exe)) continue;
      SCOPED_TRACE(exe);
      ++read;
      const PeReading reading = ReadPeFile(exe);
      ASSERT_EQ(reading.problem, PeProblem::kNone) << reading.why;
      EXPECT_EQ(reading.file.headers.machine, machine);
      EXPECT_TRUE(IsWineBuiltinFile(reading.file.bytes));
      const PeImportTable imports = ReadImports(reading.file);
      EXPECT_EQ(imports.damage, "");
      EXPECT_EQ(NamesOf(imports),
                LinesAfter(OutputOf("x86_64-w64-mingw32-objdump -p " + QuoteForShell(exe)), "DLL Name:"));
      // llvm-readobj is a second reference, and the only one here for function names and the delay
      // table.
      const ToolImports readobj = ReadobjImports(exe);
      EXPECT_EQ(NamesOf(imports), readobj.dlls);
      for (const PeImportedDll& dll : imports.dlls) {
        // at() throws when the reader names a DLL llvm-readobj did not list, and gtest reports
        // that as a failure.
        EXPECT_EQ(dll.functions, readobj.functions.at(dll.name)) << dll.name;
      }
      EXPECT_EQ(NamesOf(ReadDelayImports(reading.file)), readobj.delayed);
      const PeResourceTree tree = ReadResourceTree(reading.file);
      EXPECT_EQ(tree.damage, "");
      ExpectIconAsWrestoolGivesIt(exe, reading.file, tree);
    }
  }
  if (read == 0) GTEST_SKIP() << "skipped: Wine's Windows programs are not installed (apt-get install wine)";
}

// Wine's API set schema: the sets a program may import by API set name, and their hosts.
TEST_F(RealPe, WinesApiSetSchema) {
  // As above, the test skips only when neither architecture's schema DLL is present.
  int read = 0;
  for (const auto& [wineFolder, machine] : kWineFolders) {
    const std::string dll = std::string(wineFolder) + "/apisetschema.dll";
    if (!fs::exists(dll)) continue;
    SCOPED_TRACE(dll);
    ++read;
    const PeReading reading = ReadPeFile(dll);
    ASSERT_EQ(reading.problem, PeProblem::kNone) << reading.why;
    std::string why;
    const std::optional<ApiSetSchema> schema = ReadApiSetSchema(reading.file, &why);
    ASSERT_TRUE(schema) << why;
    EXPECT_GT(schema->sets.size(), 100u);
    EXPECT_EQ(ResolveApiSet(*schema, "api-ms-win-crt-runtime-l1-1-0.dll"), "ucrtbase.dll");
    // An upper-case name must resolve as well.
    EXPECT_EQ(ResolveApiSet(*schema, "API-MS-WIN-CORE-SYNCH-L1-2-0.DLL"), "kernelbase.dll");
    // An API set the schema lacks must resolve to nothing.
    EXPECT_FALSE(ResolveApiSet(*schema, "api-ms-win-quillon-nothing-l1-1-0.dll"));
  }
  if (read == 0) GTEST_SKIP() << "skipped: Wine's apisetschema.dll is not installed (apt-get install wine)";
}

// Programs whose icon group and icon images are in different languages, as Delphi programs
// often have them, built with windres from LANGUAGE statements: the images are found by their
// number whatever their language (wrestool gives up on such files), PNG images kept whole.
TEST_F(RealPe, IconGroupAndImagesInDifferentLanguages) {
  // The cases build both 64-bit and 32-bit programs, so either missing toolchain skips the whole
  // test.
  for (bool bits32 : {false, true}) {
    const std::string missingTool = MissingForWindowsBuild(bits32, false);
    if (!missingTool.empty()) GTEST_SKIP() << "skipped: " << missingTool;
  }
  if (!HasTools({"icotool"})) GTEST_SKIP() << "skipped: " << missing;
  // Sizes 16, 32 and 256 with ids 1, 2 and 3; the first two are BMP images, the 256-pixel one a
  // PNG.
  const std::vector<TestIconImage> images = ThreeTestIconImages();
  const struct {
    const char* name;
    const char* groupLanguage;
    const char* imageLanguage;
    bool bits32;
    // windres takes "primary, sub" and the reader gives sub << 10 | primary: "9, 1" is 0x400 |
    // 0x09 = 0x409, "7, 1" gives 0x407, "0x19, 1" gives 0x419 and "0, 0" gives 0.
    std::uint16_t expectedGroupLanguage;
  } cases[] = {
      {"neutral-group", "0, 0", "0x19, 1", false, 0x000},
      {"english-group", "9, 1", "0, 0", true, 0x409},
      {"german-group", "7, 1", "9, 1", false, 0x407},
      {"same-language", "0x19, 1", "0x19, 1", true, 0x419},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WindowsBuild build;
    build.output = std::string(c.name) + ".exe";
    build.source = "int main(void) { return 0; }\n";
    build.bits32 = c.bits32;
    // Group and images go in with their own LANGUAGE statements; an empty result fails the test.
    build.resources = WriteIconResources(folder, images, c.imageLanguage, c.groupLanguage);
    ASSERT_NE(build.resources, "");
    // An empty text from BuildWindowsFile is success; anything else is shown as the failure.
    ASSERT_EQ(BuildWindowsFile(folder, build), "");
    const PeReading reading = ReadPeFile(folder + "/" + build.output);
    ASSERT_EQ(reading.problem, PeProblem::kNone) << reading.why;
    std::string why;
    const std::optional<ProgramIcon> icon = ReadMainIcon(reading.file, ReadResourceTree(reading.file), &why);
    ASSERT_TRUE(icon) << why;
    EXPECT_EQ(DescribeResourceName(icon->group), "MAINICON");
    EXPECT_EQ(icon->groupLanguage, c.expectedGroupLanguage);
    // The whole .ico must match TestIcoFile byte for byte, so the images come in group order, each
    // whole, at the offsets TestIcoFile gives them.
    EXPECT_TRUE(IsSameBytes(icon->ico, TestIcoFile(images)));
    const std::string ico = folder + "/" + c.name + ".ico";
    ASSERT_TRUE(WriteBytes(ico, icon->ico));
    EXPECT_EQ(IcotoolImages(ico), (std::vector<std::string>{"16x16/32", "32x32/32", "256x256/32"}));
    const std::string png = folder + "/" + c.name + "-256.png";
    // icotool's own result is not checked: a missing PNG reads as "" and fails the comparison
    // below. Index 3 picks the 256-pixel image, images[2].
    RunShellCommand("icotool -x --index=3 -o " + QuoteForShell(png) + " " + QuoteForShell(ico) + " 2>/dev/null");
    EXPECT_TRUE(IsSameBytes(ReadRegularFile(png).value_or(""), images[2].bytes)) << "the PNG image comes out as it went in";
  }
}

// An installer made by NSIS, whose stub nobody here wrote: its archive follows the image and is
// not read; imports, icon and version as objdump and wrestool read them.
TEST_F(RealPe, AnNsisInstaller) {
  if (!HasTools({"makensis", "x86_64-w64-mingw32-objdump", "wrestool", "icotool"})) {
    GTEST_SKIP() << "skipped: " << missing;
  }
  // A 1 MiB payload stored uncompressed (SetCompress off), so the installer carries at least that
  // much past its image.
  ASSERT_TRUE(WriteBytes(folder + "/payload.bin", std::string(1 << 20, 'p')));
  ASSERT_TRUE(WriteBytes(folder + "/setup.nsi",
                         "OutFile \"setup.exe\"\nSetCompress off\nVIProductVersion \"1.2.3.4\"\n"
                         "VIAddVersionKey \"ProductVersion\" \"1.2.3 beta\"\nVIAddVersionKey \"FileVersion\" \"1.2.3.4\"\n"
                         "Section\nFile payload.bin\nSectionEnd\n"));
  ASSERT_EQ(RunShellCommand("cd " + QuoteForShell(folder) + " && makensis -V1 setup.nsi > makensis.log 2>&1"), 0);
  const std::string exe = folder + "/setup.exe";
  const PeReading reading = ReadPeFile(exe);
  ASSERT_EQ(reading.problem, PeProblem::kNone) << reading.why;
  EXPECT_EQ(reading.file.headers.machine, kMachineI386);
  // Even with the whole payload added, the reader's bytes fall short of the file, so the appended
  // archive was left out.
  EXPECT_LT(reading.file.bytes.size() + (1 << 20), fs::file_size(exe)) << "the archive after the image is not read";
  EXPECT_EQ(NamesOf(ReadImports(reading.file)),
            LinesAfter(OutputOf("x86_64-w64-mingw32-objdump -p " + QuoteForShell(exe)), "DLL Name:"));
  const PeResourceTree tree = ReadResourceTree(reading.file);
  EXPECT_EQ(tree.damage, "");
  ExpectIconAsWrestoolGivesIt(exe, reading.file, tree);
  const std::optional<std::string> version = VersionResourceBytes(reading.file, tree);
  ASSERT_TRUE(version);
  EXPECT_TRUE(IsSameBytes(*version, OutputOf("wrestool -x --raw --type=16 " + QuoteForShell(exe))));
  const std::optional<VersionResource> parsed = ParseVersionResource(*version);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->productVersion, "1.2.3 beta");
  EXPECT_EQ(parsed->fixedFileVersion, "1.2.3.4");
}

// A program that imports a DLL of its own and delay-loads another, built for real: the tables
// as llvm-readobj reads them.
TEST_F(RealPe, ImportsAndDelayLoadsOfABuiltProgram) {
  const std::string missingTool = MissingForWindowsBuild(false, true);
  if (!missingTool.empty()) GTEST_SKIP() << "skipped: " << missingTool;
  if (!HasTools({"llvm-readobj"})) GTEST_SKIP() << "skipped: " << missing;
  // engine.dll comes with an import library that app.exe links against, making it an ordinary
  // import; late.dll is named only for delay-loading.
  ASSERT_EQ(BuildWindowsFile(folder, {"engine.dll", "__declspec(dllexport) int Engine(void) { return 1; }\n", "",
                                      {"-Wl,--out-implib,libengine.dll.a"}, false, {}}),
            "");
  WindowsBuild app;
  app.output = "app.exe";
  app.source = "int Engine(void); int Late(void);\nint main(void) { return Engine() + Late(); }\n";
  app.links = {"libengine.dll.a"};
  app.delayLoads = {"late.dll"};
  ASSERT_EQ(BuildWindowsFile(folder, app), "");
  const std::string exe = folder + "/app.exe";
  const PeReading reading = ReadPeFile(exe);
  ASSERT_EQ(reading.problem, PeProblem::kNone) << reading.why;
  const ToolImports readobj = ReadobjImports(exe);
  const PeImportTable imports = ReadImports(reading.file);
  const PeImportTable delayed = ReadDelayImports(reading.file);
  EXPECT_EQ(NamesOf(imports), readobj.dlls);
  EXPECT_EQ(NamesOf(delayed), std::vector<std::string>{"late.dll"});
  EXPECT_EQ(NamesOf(delayed), readobj.delayed);
  ASSERT_EQ(delayed.dlls.size(), 1u);
  EXPECT_EQ(delayed.dlls[0].functions, std::vector<std::string>{"Late"});
  // The import table may list DLLs besides engine.dll, so it is found by name rather than by
  // position.
  const auto engine = std::find_if(imports.dlls.begin(), imports.dlls.end(),
                                   [](const PeImportedDll& dll) { return dll.name == "engine.dll"; });
  ASSERT_NE(engine, imports.dlls.end());
  EXPECT_EQ(engine->functions, std::vector<std::string>{"Engine"});
  for (const PeImportedDll& dll : imports.dlls) EXPECT_EQ(dll.functions, readobj.functions.at(dll.name));
}

TEST_F(RealPe, ReadPeFileSaysWhyAFileCannotBeRead) {
  const std::string text = folder + "/notes.exe", fifo = folder + "/fifo.exe";
  ASSERT_TRUE(WriteBytes(text, "not a program\n"));
  // A named pipe exists but is no regular file; its expected reason is checked below.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Each path fails in its own way: missing, below a regular file, a folder, a named pipe, and a
  // text file that is readable but no program.
  const struct {
    std::string path;
    PeProblem problem;
    const char* why;
  } cases[] = {
      {folder + "/missing.exe", PeProblem::kUnreadable, "cannot be read: no such file"},
      {text + "/below", PeProblem::kUnreadable, "cannot be read: no such file"},
      {folder, PeProblem::kUnreadable, "cannot be read: it is a folder"},
      {fifo, PeProblem::kUnreadable, "cannot be read: it is no regular file"},
      {text, PeProblem::kNotWindowsProgram, "not a Windows program"},
  };
  for (const auto& c : cases) {
    const PeReading reading = ReadPeFile(c.path);
    EXPECT_EQ(reading.problem, c.problem) << c.path;
    EXPECT_EQ(reading.why, c.why) << c.path;
  }
  // root is not held back by file modes, so the permission case runs only for other users.
  if (geteuid() != 0) {
    const std::string locked = folder + "/locked.exe";
    ASSERT_TRUE(WriteBytes(locked, MakeTestPe(TestPeOptions()).bytes));
    // Mode 0 leaves the owner no read permission.
    chmod(locked.c_str(), 0);
    EXPECT_EQ(ReadPeFile(locked).why, "cannot be read: permission denied");
  }
}

// A program with 300 MiB of data appended (a sparse file, as an installer carries its
// archive) is read up to the end of its image; one whose sections claim more than the bound
// is too large.
TEST_F(RealPe, LargeFilesAreReadOnlyAsFarAsTheirImage) {
  const TestPe pe = MakeTestPe(TestPeOptions());
  const std::string installer = folder + "/setup.exe";
  ASSERT_TRUE(WriteBytes(installer, pe.bytes));
  // Extending by truncate grows the file to 300 MiB with bytes that read back as zeros.
  ASSERT_EQ(truncate(installer.c_str(), 300 << 20), 0);
  PeReading reading = ReadPeFile(installer);
  ASSERT_EQ(reading.problem, PeProblem::kNone) << reading.why;
  // The bytes read must be exactly the made image, nothing of the 300 MiB tail.
  EXPECT_TRUE(IsSameBytes(reading.file.bytes, pe.bytes));

  std::string bytes = pe.bytes;
  // sectionTable + 40 is the second (.rdata) section header and + 16 its raw size, now claimed as
  // 300 MiB.
  PokeU32(&bytes, pe.sectionTable + 40 + 16, 300u << 20);
  const std::string huge = folder + "/huge.exe";
  ASSERT_TRUE(WriteBytes(huge, bytes));
  // The file is made 301 MiB so it really holds every claimed byte; the rejection comes from the
  // size bound, not from the file's end.
  ASSERT_EQ(truncate(huge.c_str(), 301 << 20), 0);
  reading = ReadPeFile(huge);
  EXPECT_EQ(reading.problem, PeProblem::kTooLarge);
  // The claimed end is .rdata's raw start plus its 300 MiB raw size, above the 256 MiB
  // (268435456-byte) bound.
  EXPECT_EQ(reading.why, "too large: its headers and sections take " + std::to_string(pe.importSection + (300u << 20)) +
                             " bytes, more than the 256 MiB this reader takes");
}

// Every cut of a real program, and each of its first bytes set to 0xFF, is read safely by the
// whole reader.
TEST_F(RealPe, EveryCutOfARealProgramIsReadSafely) {
  const std::string exe = QUILLON_SAMPLE_EXE;
  if (exe.empty() || !fs::exists(exe)) GTEST_SKIP() << "skipped: the sample program was not built (no mingw-w64)";
  const std::optional<std::string> whole = ReadRegularFile(exe);
  ASSERT_TRUE(whole);
  // Runs every reading stage the bytes get through and drops the results; the test passes when
  // every call returns.
  auto readAll = [](const std::string& bytes) {
    const PeReading reading = ReadPeBytes(bytes);
    if (reading.problem != PeProblem::kNone) return;
    ReadImports(reading.file);
    ReadDelayImports(reading.file);
    const PeResourceTree tree = ReadResourceTree(reading.file);
    std::string why;
    ReadMainIcon(reading.file, tree, &why);
    const std::optional<std::string> version = VersionResourceBytes(reading.file, tree);
    if (version) ParseVersionResource(*version);
  };
  // Cuts at 0, 97, 194 and so on below the full size, so each stage meets a file that ends at many
  // different places.
  for (std::size_t size = 0; size < whole->size(); size += 97) readAll(whole->substr(0, size));
  // Each of the first 0x400 bytes is set to 0xFF on a fresh copy, one at a time, so each read
  // differs from the real file in one byte.
  for (std::size_t at = 0; at < 0x400; ++at) {
    std::string bytes = *whole;
    bytes[at] = '\xFF';
    readAll(bytes);
  }
}

}  // namespace
