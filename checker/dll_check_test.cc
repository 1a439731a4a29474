// The DLL area of wrapper-check: the findings for programs made here byte by byte, walked with
// a Wine of the test's own (a builtin folder holding kernel32.dll for each machine it has) and
// with the loaders a machine may or may not have.
#include "checker/dll_check.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "pe/test_pe.h"
#include "pe/windows_build.h"

namespace fs = std::filesystem;

namespace {

class DllCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so the array itself becomes the folder's
    // path.
    char pattern[] = "/tmp/quillon-dll-check-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
    for (const auto& [name, machine] : {std::pair<const char*, std::uint16_t>{"x86_64-windows", kMachineX86_64},
                                        {"i386-windows", kMachineI386}}) {
      // One builtin folder per machine, named after it, holding a kernel32.dll whose content is
      // plain text; the expected counts show it counted as Wine's own all the same.
      const std::string builtin = folder + "/wine/" + name;
      fs::create_directories(builtin);
      ASSERT_TRUE(WriteBytes(builtin + "/kernel32.dll", "Wine's own"));
      builtins.push_back({builtin, machine});
    }
    fs::create_directories(folder + "/app");
  }
  void TearDown() override {
    // Guards against SetUp stopping before folder was set, when there is nothing to remove.
    if (!folder.empty()) fs::remove_all(folder);
  }

  // Writes folder/app/name made as options say; returns its path.
  std::string Write(const std::string& name, const TestPeOptions& options) {
    const std::string path = folder + "/app/" + name;
    // EXPECT rather than ASSERT, since the helper returns a value.
    EXPECT_TRUE(WriteBytes(path, MakeTestPe(options).bytes));
    return path;
  }

  std::string folder;
  std::vector<WineBuiltinFolder> builtins;
};

// Returns "severity: text" for each finding.
std::vector<std::string> Lines(const std::vector<Finding>& findings) {
  std::vector<std::string> lines;
  for (const Finding& finding : findings) {
    // Every finding of these functions must be in the DLLs area.
    EXPECT_EQ(finding.area, std::string(kAreaDlls));
    lines.push_back(SeverityName(finding.severity) + ": " + finding.text);
  }
  return lines;
}

TestPeOptions Program(std::uint16_t machine, const std::vector<std::string>& dlls) {
  TestPeOptions options;
  options.machine = machine;
  // Only i386 programs are PE32; x86-64 and arm64 ones are PE32+.
  options.pe32Plus = machine != kMachineI386;
  // Each DLL is imported for one function, Start.
  for (const std::string& dll : dlls) options.imports.push_back({dll, {"Start"}});
  return options;
}

constexpr char kMissingEngine[] =
    "error: engine.dll is missing (app.exe -> engine.dll): put engine.dll beside the program, or bring the "
    "program's whole folder (--program FOLDER)";

TEST_F(DllCheck, MissingDllsOfItsOwnAreErrorsAndFoundOnesAreCounted) {
  WineLoaders both;
  both.wine = both.wine64 = true;
  const std::string app = Write("app.exe", Program(kMachineX86_64, {"kernel32.dll", "engine.dll"}));
  // kernel32.dll lies among the builtins, so only engine.dll, found nowhere, gives a line.
  EXPECT_EQ(Lines(CheckProgramDlls(app, "", builtins, both)), std::vector<std::string>{kMissingEngine});

  // Beside it, the DLL and what it imports are found; a delay-loaded DLL found nowhere is a note.
  TestPeOptions engine = Program(kMachineX86_64, {"KERNEL32.dll"});
  engine.dll = true;
  // Written as Engine.DLL while imported as engine.dll, and itself importing KERNEL32.dll; the ok
  // line counts one DLL beside the program and one of Wine's own, so names match whatever their
  // case and each DLL counts once.
  Write("Engine.DLL", engine);
  TestPeOptions withLate = Program(kMachineX86_64, {"kernel32.dll", "engine.dll"});
  withLate.delayImports.push_back({"late.dll", {"Late"}});
  Write("app.exe", withLate);
  EXPECT_EQ(Lines(CheckProgramDlls(app, "", builtins, both)),
            (std::vector<std::string>{
                "ok: every DLL that app.exe needs at its start is there (1 beside it, 1 of Wine's own), and this "
                "machine's Wine runs 64-bit programs",
                "note: late.dll is missing (app.exe -> late.dll); it is loaded only when needed, so only the parts of "
                "the program that use it fail: put late.dll beside the program, or bring the program's whole folder "
                "(--program FOLDER)"}));

  // A DLL in the prefix's system folder counts as there.
  fs::create_directories(folder + "/drive_c/windows/system32");
  // late.dll placed in the prefix's windows/system32 folder turns the delay-load note into a count
  // of 1 in the prefix.
  ASSERT_TRUE(WriteBytes(folder + "/drive_c/windows/system32/late.dll", MakeTestPe(engine).bytes));
  EXPECT_EQ(Lines(CheckProgramDlls(app, folder + "/drive_c", builtins, both)),
            std::vector<std::string>{"ok: every DLL that app.exe needs at its start is there (1 beside it, 1 in the "
                                     "prefix, 1 of Wine's own), and this machine's Wine runs 64-bit programs"});
}

// Whether this machine's Wine runs the program: the loaders it has and the builtins it carries.
TEST_F(DllCheck, AnArchitectureThatWineCannotRunIsAnErrorWithItsFix) {
  WineLoaders only64;
  only64.wine64 = true;
  const std::string app32 = Write("app32.exe", Program(kMachineI386, {"kernel32.dll"}));
  const std::string arm = Write("arm.exe", Program(kMachineArm64, {"kernel32.dll", "user32.dll"}));
  const std::string bare = Write("bare.exe", Program(kMachineX86_64, {}));
  // Builtins for x86-64 only, the first folder SetUp made.
  const std::vector<WineBuiltinFolder> only64Builtins = {builtins[0]};
  const struct {
    const char* what;
    std::string program;
    std::vector<WineBuiltinFolder> builtins;
    WineLoaders loaders;
    std::vector<std::string> lines;
  } cases[] = {
      {"a 32-bit program without the 32-bit loader", app32, builtins, only64,
       {"error: app32.exe is a 32-bit program, but this machine's Wine cannot run 32-bit programs (/usr/lib/wine/wine "
        "is missing): on Debian, as root: dpkg --add-architecture i386 && apt-get update && apt-get install "
        "wine32:i386"}},
      {"nor its builtins", app32, only64Builtins, only64,
       {"error: app32.exe is a 32-bit program, but this machine's Wine cannot run 32-bit programs (/usr/lib/wine/wine "
        "is missing): on Debian, as root: dpkg --add-architecture i386 && apt-get update && apt-get install "
        "wine32:i386",
        "note: app32.exe imports 1 DLL that lies neither beside it nor in the prefix; it was not looked up among "
        "Wine's own DLLs, since this machine's Wine has none for 32-bit programs"}},
      {"an arm64 program", arm, builtins, only64,
       {"error: arm.exe is a program built for arm64, but this machine's Wine cannot run arm64 programs: use a 32-bit "
        "or 64-bit Intel build of the program, if it has one",
        "note: arm.exe imports 2 DLLs that lie neither beside it nor in the prefix; they were not looked up among "
        "Wine's own DLLs, since this machine's Wine has none for arm64 programs"}},
      {"no Wine at all", bare, {}, WineLoaders(),
       {"error: Wine is not installed: on Debian: apt-get install wine wine64"}},
      {"a 64-bit program that imports nothing", bare, builtins, only64,
       {"ok: bare.exe imports no DLL, and this machine's Wine runs 64-bit programs"}},
  };
  // With only64Builtins the 32-bit kernel32.dll cannot be looked up, so it becomes the "1 DLL"
  // note; bare.exe imports nothing, so even with no builtins at all only the missing Wine is
  // reported.
  for (const auto& c : cases) {
    EXPECT_EQ(Lines(CheckProgramDlls(c.program, "", c.builtins, c.loaders)), c.lines) << c.what;
  }
}

// A file that is no Windows program (the stand-ins of the tests, a DOS program) is left to Wine
// with a note; one whose headers are damaged cannot start.
TEST_F(DllCheck, FilesThatAreNoWindowsProgramsAndDamagedOnes) {
  WineLoaders both;
  both.wine = both.wine64 = true;
  // A file that opens with MZ but has nothing of a Windows program after it.
  ASSERT_TRUE(WriteBytes(folder + "/app/stand-in.exe", "MZ stand-in Windows program\n"));
  std::string damaged = MakeTestPe(Program(kMachineX86_64, {})).bytes;
  // The offset skips the 4-byte PE signature and the 20-byte file header that follow kTestLfanew.
  PokeU16(&damaged, kTestLfanew + 4 + 20, 0x1234);  // the optional header's magic
  ASSERT_TRUE(WriteBytes(folder + "/app/damaged.exe", damaged));
  EXPECT_EQ(Lines(CheckProgramDlls(folder + "/app/stand-in.exe", "", builtins, both)),
            std::vector<std::string>{"note: stand-in.exe is not a Windows program, so the DLLs it needs were not checked"});
  EXPECT_EQ(Lines(CheckProgramDlls(folder + "/app/damaged.exe", "", builtins, both)),
            std::vector<std::string>{"error: damaged.exe is damaged: its optional header is of an unknown kind (0x1234)"});
}

// The pure function: an error for each error line, whatever the walk saw.
TEST(DllFindingsOf, ErrorsAreErrorsAndAProgramTooLargeIsANote) {
  DependencyReport report;
  report.program = "big.exe";
  report.programProblem = PeProblem::kTooLarge;
  // The walk's own wording of the problem is reused in the note, followed by the DLL suffix.
  report.programWhy = "too large: its headers and sections take 300000000 bytes, more than the 256 MiB this reader takes";
  EXPECT_EQ(Lines(DllFindingsOf(report, ArchitectureCheck(), true)),
            std::vector<std::string>{"note: big.exe is too large: its headers and sections take 300000000 bytes, more "
                                     "than the 256 MiB this reader takes, so the DLLs it needs were not checked"});
  report = DependencyReport();
  report.program = "app.exe";
  report.machine = kMachineI386;
  WineLoaders only64;
  only64.wine64 = true;
  DependencyProblem missing;
  missing.dll = "msvcp140.dll";
  missing.neededBy = {"app.exe"};
  missing.runtime = "the Microsoft Visual C++ runtime";
  report.problems.push_back(missing);
  // With withBuiltins true, the missing msvcp140.dll keeps its own error line, after the
  // architecture's error.
  const std::vector<Finding> findings = DllFindingsOf(report, CheckWineRunsMachine(kMachineI386, only64), true);
  EXPECT_EQ(Lines(findings),
            (std::vector<std::string>{
                "error: app.exe is a 32-bit program, but this machine's Wine cannot run 32-bit programs "
                "(/usr/lib/wine/wine is missing): on Debian, as root: dpkg --add-architecture i386 && apt-get update "
                "&& apt-get install wine32:i386",
                "error: msvcp140.dll is missing (app.exe -> msvcp140.dll): it belongs to the Microsoft Visual C++ "
                "runtime: install the Microsoft Visual C++ runtime into the bundle's Wine prefix"}));
  // Any error finding means the bundle cannot launch.
  EXPECT_FALSE(CanLaunch(findings));
}

}  // namespace
