// What --program names, and how the bundle's program is chosen in a folder.
#include "tools/program_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tools/test_archives.h"

namespace fs = std::filesystem;

namespace {

// The fixture makes a fresh temporary root for each test and removes it afterwards, ignoring
// errors. Write puts bytes at a path below the root, making the folders on the way.
class ProgramFolderFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quillon-program-folder.XXXXXX";
    // If mkdtemp fails, the test stops here, before root is set.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
  }
  void TearDown() override {
    std::error_code error;
    fs::remove_all(root, error);
  }
  void Write(const std::string& name, const std::string& bytes) {
    fs::create_directories(fs::path(root + "/" + name).parent_path());
    std::ofstream(root + "/" + name, std::ios::binary) << bytes;
  }
  std::string root;
};

TEST_F(ProgramFolderFiles, TellsAProgramAFolderAndAnArchiveByTheirBytes) {
  Write("game.exe", TestPeBytes(false));
  Write("stand-in.exe", "MZ stand-in\n");
  Write("helper.dll", TestPeBytes(true));
  Write("notes.txt", "not a program\n");
  // The literal is split so that the hex escape ends after \x7f and does not take in the letters
  // that follow.
  Write("tool.elf", "\x7f" "ELF\2\1\1\0");
  Write("empty.exe", "");
  fs::create_directories(root + "/App");
  // The archive is named .dat, so it can only be recognised by its content. Its single entry also
  // stands beside the real folder App.
  ASSERT_EQ(WriteTestArchive(root + "/app.dat", TestArchiveFormat::kTarXz, {FileEntry("App/game.exe", "x")}), "");
  ASSERT_EQ(WriteTestArchive(root + "/app.zip", TestArchiveFormat::kZip, {FileEntry("game.exe", "x")}), "");
  const std::string neither = "\" is neither a Windows program (a file beginning with \"MZ\") nor an archive that "
                              "quillon-bundle reads (zip, 7z, tar, tar.gz, tar.bz2, tar.xz or tar.zst)";
  const struct {
    const char* name;
    ProgramSourceKind kind;
    std::string refusal;  // after "the program \"ROOT/NAME"
  } cases[] = {
      {"game.exe", ProgramSourceKind::kWindowsProgram, ""},
      {"stand-in.exe", ProgramSourceKind::kWindowsProgram, ""},
      {"App", ProgramSourceKind::kFolder, ""},
      {"app.dat", ProgramSourceKind::kArchive, ""},
      {"app.zip", ProgramSourceKind::kArchive, ""},
      {"helper.dll", ProgramSourceKind::kWindowsProgram,
       "\" is a DLL, not a program: give the program that uses it, or the folder that holds both"},
      {"notes.txt", ProgramSourceKind::kWindowsProgram, neither},
      {"tool.elf", ProgramSourceKind::kWindowsProgram, neither},
      {"empty.exe", ProgramSourceKind::kWindowsProgram, neither},
      {"missing.exe", ProgramSourceKind::kWindowsProgram, "\" is not a file or a folder"},
  };
  for (const auto& c : cases) {
    // The refusal starts non-empty so that each case proves it is cleared when the path is
    // acceptable.
    std::string refusal = "unchanged";
    EXPECT_EQ(KindOfProgramSource(root + "/" + c.name, &refusal), c.kind) << c.name;
    // Each expected refusal is the fixed start, then the full path, then the case's tail, matching
    // the quoting QuoteForMessage gives.
    EXPECT_EQ(refusal, c.refusal.empty() ? "" : "the program \"" + root + "/" + c.name + c.refusal) << c.name;
  }
}

TEST_F(ProgramFolderFiles, CountsOnlyWindowsProgramsThatAreNoUninstallers) {
  Write("App/app.exe", TestPeBytes(false));
  Write("App/bin/Tool.EXE", TestPeBytes(false));
  Write("App/unins000.exe", TestPeBytes(false));
  Write("App/Uninstall Helper.exe", TestPeBytes(false));
  Write("App/plugin.exe", TestPeBytes(true));
  Write("App/readme.exe", "not a program\n");
  Write("App/stand-in.exe", "MZ stand-in\n");
  Write("App/app.dll", TestPeBytes(false));
  fs::create_symlink("app.exe", root + "/App/link.exe");
  // The test expects only the two PE programs to be counted. The uninstallers ("unins" in any
  // letter case), the DLL, the text and MZ-only files, the PE file named .dll and the link are all
  // left out. The nested program keeps its folder and the letter case of its extension.
  EXPECT_EQ(FindProgramsIn(root + "/App"), (std::vector<std::string>{"app.exe", "bin/Tool.EXE"}));
}

TEST(FolderProgramChoice, TakesTheNamedOneOrTheOnlyOneAndLeavesSeveralToTheUser) {
  const std::vector<std::string> two = {"app.exe", "bin/tool.exe"};
  const struct {
    const char* what;
    std::vector<std::string> programs;
    std::string exe;
    WindowsFileKind exeKind;
    const char* chosen;
    std::vector<std::string> candidates;
    const char* refusal;
  } cases[] = {
      {"one", {"app.exe"}, "", WindowsFileKind::kUnreadable, "app.exe", {}, ""},
      {"several", two, "", WindowsFileKind::kUnreadable, "", two, ""},
      {"several, one named", two, "bin/tool.exe", WindowsFileKind::kProgram, "bin/tool.exe", {}, ""},
      {"an uninstaller named", two, "unins000.exe", WindowsFileKind::kProgram, "unins000.exe", {}, ""},
      {"none", {}, "", WindowsFileKind::kUnreadable, "", {},
       "there is no Windows program in \"App.zip\" (the programs counted are .exe files that are Windows programs, not "
       "DLLs, and not uninstallers, whose names hold \"unins\")"},
      {"a missing one named", two, "bin/app.exe", WindowsFileKind::kUnreadable, "", {},
       "--exe \"bin/app.exe\": there is no such file in \"App.zip\""},
      {"a DLL named", two, "bin/x.dll", WindowsFileKind::kDll, "", {}, "--exe \"bin/x.dll\" in \"App.zip\" is a DLL, not a program"},
      {"a text named", two, "readme.txt", WindowsFileKind::kOther, "", {},
       "--exe \"readme.txt\" in \"App.zip\" is not a Windows program"},
  };
  for (const auto& c : cases) {
    // "App.zip" is only the source's name, used in the messages; nothing is read from it.
    const FolderProgramChoice choice = ChooseFolderProgram(c.programs, c.exe, c.exeKind, "App.zip");
    EXPECT_EQ(choice.chosen, c.chosen) << c.what;
    EXPECT_EQ(choice.candidates, c.candidates) << c.what;
    EXPECT_EQ(choice.refusal, c.refusal) << c.what;
  }
}

TEST(FolderProgramChoice, ExeNamesAFileInsideTheFolder) {
  const struct {
    const char* exe;
    const char* clean;
    const char* refusal;
  } cases[] = {
      {"bin/app.exe", "bin/app.exe", ""},
      {"./bin\\app.exe", "bin/app.exe", ""},
      {"../app.exe", "", "--exe \"../app.exe\" must be a file's path inside the folder or archive; it holds a \"..\" component"},
      {"/bin/app.exe", "", "--exe \"/bin/app.exe\" must be a file's path inside the folder or archive; it has an absolute path"},
      {"./", "", "--exe \"./\" must be a file's path inside the folder or archive; it names the folder itself"},
  };
  for (const auto& c : cases) {
    std::string exe = c.exe;
    EXPECT_EQ(CleanExeOption(&exe), c.refusal) << c.exe;
    // The cleaned path is compared only for accepted options; on refusal, *exe is left as it was.
    if (std::string(c.refusal).empty()) {
      EXPECT_EQ(exe, c.clean) << c.exe;
    }
  }
}

}  // namespace
