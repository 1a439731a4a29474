/*
 * Tests the installer's choice in two ways: in isolation and through whole launcher runs. The
 * plain tests check the folder cut, the exact text of each dialog command and the reading of the
 * installer argument. The BundleTest cases run real shell commands or the whole Brackenfold
 * against a test bundle: they check that the macOS command reaches osascript intact, and that only
 * the installer argument skips the dialog. They count the recorded zenity and wine calls to tell
 * which path was taken.
 */
#include "installer/file_dialog.h"

#include <gtest/gtest.h>

#include <vector>

#include "bundle/shell.h"
#include "tests/fixture.h"
#include "tests/launch_helpers.h"

namespace {

// The cases cover a trailing "/", the root folder, a space in a name, and inputs with no "/" at
// all.
TEST(InstallerFolderOf, CutsAfterTheLastSlash) {
  const struct {
    const char* chosen;
    const char* folder;
  } cases[] = {
      {"/Users/u/Downloads/setup.exe", "/Users/u/Downloads/"},
      {"/setup.exe", "/"},
      {"/Users/u/My Setup.exe", "/Users/u/"},
      {"/Users/u/folder/", "/Users/u/folder/"},
      {"setup.exe", ""},
      {"", ""},
  };
  // Streaming c.chosen names the failing case in the message.
  for (const auto& c : cases) EXPECT_EQ(InstallerFolderOf(c.chosen), c.folder) << c.chosen;
}

TEST(FileDialogCommands, MatchTheirForms) {
  // The macOS form: the prompt with its trade mark sign, the chosen path as "quoted form of"
  // written by printf, the scratch file between escaped quotes.
  EXPECT_EQ(ComposeOsascriptFileDialogCommand("/A/W.app/Contents/MacOS/QVTempfile"),
            "/usr/bin/osascript -e \"tell application \\\"System Events\\\" to activate\" -e "
            "\"tell application \\\"System Events\\\" to set QUESTION to (POSIX path of (choose "
            "file with prompt \\\"Please choose Windows\xE2\x84\xA2 installer or setup "
            "executable\\\" without invisibles))\" -e \"do shell script (\\\"printf '%s\\\\\\\\n' "
            "\\\"&quoted form of QUESTION&\\\" > \\\\\\\"/A/W.app/Contents/MacOS/QVTempfile\\\\\\\"\\\")\"");
  EXPECT_EQ(ComposeZenityFileDialogCommand("/A/QVTempfile"),
            "zenity --file-selection --title=\"Please choose Windows\xE2\x84\xA2 installer or "
            "setup executable\" > \"/A/QVTempfile\"");
  // The "$" in this scratch path shows QuoteForShell escaping it with a backslash inside the
  // double quotes.
  EXPECT_EQ(ComposeKdialogFileDialogCommand("/A/$b/QVTempfile"),
            "kdialog --getopenfilename --title \"Please choose Windows\xE2\x84\xA2 installer or "
            "setup executable\" > \"/A/\\$b/QVTempfile\"");
}

// The outer shell level of the macOS form hands osascript the script lines intended: run the
// command with a stand-in osascript that prints its words.
TEST_F(BundleTest, OsascriptFormSurvivesTheOuterShell) {
  // The path holds a double quote, "$", backticks and a backslash: each is a character that both
  // the double-quote and the AppleScript levels must escape.
  const std::string scratch = bundle.root + "/we\"ird $x `y` \\z/QVTempfile";
  std::string command = ComposeOsascriptFileDialogCommand(scratch);
  const std::string prefix = "/usr/bin/osascript ";
  ASSERT_EQ(command.compare(0, prefix.size(), prefix), 0);
  WriteFile(bundle.root + "/words", "");
  // The outer shell splits the command's tail into words, and printf '%s\n' writes each word on
  // its own line. The words file therefore shows exactly the six words osascript would receive:
  // "-e" alternating with a script line.
  RunShellCommand("printf '%s\\n' " + command.substr(prefix.size()) + " > " +
                  QuoteForShell(bundle.root + "/words"));
  // Worked example for "\z": the inner escape makes two backslashes, the AppleScript escape four,
  // and the outer escape eight. The outer shell halves these to the four expected here; the
  // AppleScript string then leaves two, and the inner shell's double quotes one.
  EXPECT_EQ(ReadFile(bundle.root + "/words"),
            "-e\ntell application \"System Events\" to activate\n-e\n"
            "tell application \"System Events\" to set QUESTION to (POSIX path of (choose file "
            "with prompt \"Please choose Windows\xE2\x84\xA2 installer or setup executable\" "
            "without invisibles))\n-e\n"
            "do shell script (\"printf '%s\\\\n' \"&quoted form of QUESTION&\" > \\\"" +
                bundle.root + "/we\\\\\\\"ird \\\\$x \\\\`y\\\\` \\\\\\\\z/QVTempfile\\\"\")\n");
}

// Returns InstallerFromArguments for the words after the invocation path, from /work.
std::optional<std::string> FromWords(std::vector<std::string> words) {
  // argv[0] is supplied because InstallerFromArguments skips it. The char pointers point into the
  // by-value words, which outlive the call, and the pushed nullptr ends the vector as required.
  words.insert(words.begin(), "/B.app/Contents/Brackenfold.app/Contents/MacOS/Brackenfold");
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  return InstallerFromArguments(argv.data(), "/work");
}

TEST(InstallerFromArguments, TakesThePathOfTheInstallerArgumentOnly) {
  const struct {
    std::vector<std::string> words;
    std::optional<std::string> installer;
  } cases[] = {
      {{}, std::nullopt},
      {{"-psn_0_1234567"}, std::nullopt},
      {{"--installer-x", "/a.exe", "setup.exe", "-installer"}, std::nullopt},
      {{"--installer", "/Media/My Setup.exe"}, "/Media/My Setup.exe"},
      {{"-psn_0_42", "--installer=/Media/setup.exe"}, "/Media/setup.exe"},
      {{"--installer", "setup.exe"}, "/work/setup.exe"},
      {{"--installer=sub/setup.exe", "--installer", "/other.exe"}, "/work/sub/setup.exe"},
      {{"--installer"}, ""},
      {{"--installer="}, ""},
  };
  for (const auto& c : cases) {
    std::string words;
    for (const std::string& word : c.words) words += word + " ";
    EXPECT_EQ(FromWords(c.words), c.installer) << words;
  }
  char* none[] = {nullptr};
  // A vector with only a null argv[0] returns nullopt through the first guard, before any word is
  // read.
  EXPECT_EQ(InstallerFromArguments(none, "/work"), std::nullopt);
}

// Brackenfold given the installer runs it without a dialog; with the words macOS gives a
// double-clicked application, or none, it shows its dialog as ever.
TEST_F(BundleTest, TheInstallerArgumentSkipsTheDialogAndNothingElseDoes) {
  const std::string setup = bundle.root + "/Media/My Setup.exe";
  WriteFile(bundle.root + "/chosen.exe", "MZ");
  RunShellCommand("mkdir -p " + QuoteForShell(bundle.root + "/Media"));
  WriteFile(setup, "MZ");
  // The dialog's answer for every dialog case is chosen.exe, written with the line feed a dialog
  // puts after its path.
  WriteFile(bundle.control + "/zenity.choice", bundle.root + "/chosen.exe\n");
  const struct {
    std::vector<std::string> args;
    bool dialog;
    // An empty ran marks a refused installer: a folder, a missing file, or a bare argument with no
    // path.
    std::string ran;  // "" : nothing
  } cases[] = {
      {{}, true, bundle.root + "/chosen.exe"},
      {{"-psn_0_1234567"}, true, bundle.root + "/chosen.exe"},
      {{"--installer", setup}, false, setup},
      {{"--installer=My Setup.exe"}, false, setup},
      {{"--installer", bundle.root + "/Media"}, false, ""},
      {{"--installer", bundle.root + "/missing.exe"}, false, ""},
      {{"--installer"}, false, ""},
  };
  // Both counters run across all cases, because the recorded calls keep adding up over the whole
  // bundle; each case compares against the running total.
  int dialogs = 0, engines = 0;
  for (const auto& c : cases) {
    std::string words;
    for (const std::string& word : c.args) words += word + " ";
    SCOPED_TRACE(words);
    RunOptions options = LauncherRunOptions(bundle);
    options.args = c.args;
    // The working folder is Media, so the relative "--installer=My Setup.exe" becomes the same
    // setup path as the absolute case above it.
    options.workingFolder = bundle.root + "/Media";
    RunResult run = RunLauncher(bundle, "Brackenfold", options);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    dialogs += c.dialog ? 1 : 0;
    EXPECT_EQ(RecordedCalls(bundle, "zenity"), dialogs);
    if (c.ran.empty()) {
      EXPECT_EQ(RecordedCalls(bundle, "wine"), engines);
      // A refused installer starts no engine, reports the argument's message on standard error,
      // and still leaves the claim ended.
      EXPECT_NE(run.err.find("Brackenfold: --installer names no installer file"), std::string::npos) << run.err;
      EXPECT_TRUE(HoldsEndedClaim(bundle));
    } else {
      EXPECT_EQ(RecordedCalls(bundle, "wine"), ++engines);
      // The expected working folder is cut the same way InstallerFolderOf cuts it, keeping the
      // last "/".
      const std::string folder = c.ran.substr(0, c.ran.rfind('/') + 1);
      EXPECT_EQ(RecordedArgs(bundle, "wine"), (std::vector<std::string>{"--workdir", folder, c.ran}));
      EXPECT_EQ(ReadFile(bundle.paths.instanceFile), "Not Running\n");
    }
    // The scratch file is gone in every case: removed after a dialog, and never created when the
    // argument skips it.
    EXPECT_FALSE(PathExists(bundle.paths.tempFile));
    EXPECT_TRUE(WaitForStandInsToEnd(bundle, 10));
  }
}

}  // namespace
