/*
 * Tests InstallerWordsFromArguments on argument vectors and WithInstallerWords on programs built
 * by InstallerProgram. It also checks the engine command an MSI package yields. A BundleTest then
 * runs Brackenfold whole, with and without the installer argument, and compares the words wine
 * records.
 */
#include "installer/installer_words.h"

#include <gtest/gtest.h>

#include <vector>

#include "bundle/shell.h"
#include "engine/wine_launch.h"
#include "tests/fixture.h"
#include "tests/launch_helpers.h"

namespace {

// Returns InstallerWordsFromArguments for the words after the invocation path.
std::string WordsFrom(std::vector<std::string> words) {
  // The invocation path is put first because the reader skips argv[0]; the vector is NULL-ended
  // like a real argv.
  words.insert(words.begin(), "/B.app/Contents/Brackenfold.app/Contents/MacOS/Brackenfold");
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  return InstallerWordsFromArguments(argv.data());
}

// The cases cover words without the installer argument and either order of the two arguments. They
// also cover an empty value, a trailing name with no word, a second installer-words argument that
// loses to the first, and names that only look alike.
TEST(InstallerWordsFromArguments, TakesTheWordsOnlyBesideTheInstallerArgument) {
  const struct {
    std::vector<std::string> words;
    const char* installerWords;
  } cases[] = {
      {{}, ""},
      {{"-psn_0_1234567"}, ""},
      {{"--installer-args", "/S"}, ""},  // without --installer: a dialog, and no words
      {{"--installer-args=/S", "-psn_0_42"}, ""},
      {{"--installer", "/m/setup.exe", "--installer-args", "/S /D=C:\\A B"}, "/S /D=C:\\A B"},
      {{"--installer-args=/VERYSILENT /SP-", "--installer=/m/setup.exe"}, "/VERYSILENT /SP-"},
      {{"--installer", "/m/setup.exe", "--installer-args="}, ""},
      {{"--installer", "/m/setup.exe", "--installer-args"}, ""},
      {{"--installer", "/m/a.exe", "--installer-args", "-q", "--installer-args", "-x"}, "-q"},
      // The installer's path is never read as an argument, whatever it looks like.
      {{"--installer", "--installer-args", "/S"}, ""},
      {{"--installer", "/m/a.exe", "--installer-argsx", "/S"}, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WordsFrom(c.words), c.installerWords) << ::testing::PrintToString(c.words);
  }
  char* none[] = {nullptr};
  EXPECT_EQ(InstallerWordsFromArguments(none), "");
}

TEST(WithInstallerWords, AnMsiPackageRunsThroughMsiexec) {
  // The arguments follow main's order: engine requirement, shutdown mode, installer path,
  // installer folder.
  const ProgramToRun installer = InstallerProgram("Ambergate 8", "false", "/m/setup.exe", "/m/");
  // The upper-case ".MSI" still takes the msiexec path. The "$" and the spaces show that the
  // package path gets QuoteForShell quoting inside the flags.
  const ProgramToRun package = InstallerProgram("Ambergate 8", "false", "/m/My $Set Up.MSI", "/m/");
  const struct {
    const ProgramToRun& program;
    const char* words;
    const char* piece;
    const char* flags;
  } cases[] = {
      {installer, "", "/m/setup.exe", ""},
      {installer, "/S /D=C:\\A", "/m/setup.exe", "/S /D=C:\\A"},
      {package, "", "msiexec", "/i \"/m/My \\$Set Up.MSI\""},
      {package, "/qn", "msiexec", "/i \"/m/My \\$Set Up.MSI\" /qn"},
  };
  for (const auto& c : cases) {
    const ProgramToRun program = WithInstallerWords(c.program, c.words);
    EXPECT_EQ(program.program, c.piece);
    EXPECT_EQ(program.flags, c.flags);
    // WithInstallerWords changes only program and flags; the path kind, the folder and goOn stay
    // as InstallerProgram set them.
    EXPECT_EQ(program.programPath, ProgramPath::kFullPath);
    EXPECT_EQ(program.workingFolder, "/m/");
    EXPECT_TRUE(program.goOn);
  }
  // An empty installer path leaves goOn false, and adding words does not change that.
  EXPECT_FALSE(WithInstallerWords(InstallerProgram("", "", "", ""), "/S").goOn);
  // Only a name ending in the package suffix counts: a name with ".msi" in the middle, or "msi"
  // without its dot, is not a package.
  EXPECT_FALSE(IsMsiPackageName("/m/setup.msi.exe"));
  EXPECT_FALSE(IsMsiPackageName("msi"));

  // The engine command: msiexec as the program piece, the package quoted among the words.
  const ProgramToRun msiexec = WithInstallerWords(package, "/qn");
  // The command puts "msiexec" in quotes as the program piece and leaves the flags unquoted after
  // it, so the shell splits them into "/i", the package and "/qn".
  EXPECT_EQ(ComposeEngineCommand("/W.app/Contents/MacOS", ":5", msiexec.workingFolder, msiexec.program, msiexec.flags,
                                 true, msiexec.programPath),
            "export VERSIONER_PERL_PREFER_32_BIT=yes; PROGFOLD=\"/W.app/Contents/MacOS\"; "
            "RESOFOLD=\"${PROGFOLD%/*S}/Resources\"; SSFOLD=\"${PROGFOLD%/*S}/SharedSupport\"; "
            "export QV_BOTTLE_PATH=\"$SSFOLD/Ambergate/support\"; export WINEPREFIX=\"$SSFOLD/Ambergate/support/default\"; "
            "export DISPLAY=:5; cd \"$SSFOLD/Ambergate/bin\"; DYLD_FALLBACK_LIBRARY_PATH=\"$SSFOLD/X11/lib\" "
            "\"$SSFOLD/Ambergate/bin/wine\" --workdir \"/m/\" \"msiexec\" /i \"/m/My \\$Set Up.MSI\" /qn "
            "> \"/$RESOFOLD/Logs/LastWine.log\" 2>&1 &");
}

// Brackenfold hands the engine the words that come beside --installer, split by the shell, and
// an MSI package to msiexec; a Brackenfold without --installer shows its dialog and runs the
// chosen file without words (an MSI package there through msiexec too).
TEST_F(BundleTest, TheInstallersWordsReachTheEngineOnlyBesideTheInstallerArgument) {
  const std::string media = bundle.root + "/Media/";
  RunShellCommand("mkdir -p " + QuoteForShell(media));
  // The names hold spaces so that the recorded wine arguments show each path arriving as one word.
  const std::string setup = media + "My Setup.exe", package = media + "Acme Tools.msi";
  WriteFile(setup, "MZ");
  WriteFile(package, "\xD0\xCF\x11\xE0");
  WriteFile(bundle.root + "/chosen.exe", "MZ");
  const struct {
    std::vector<std::string> args;
    std::string chosen;  // what the dialog answers; "" for no dialog
    // The expected words are what wine records: "--workdir", the folder, the program piece, then
    // the split flags.
    std::vector<std::string> engine;
  } cases[] = {
      // Split as the shell splits --flags: quotes keep a word whole, single quotes its backslashes.
      {{"--installer", setup, "--installer-args", "/S '/D=C:\\Program Files\\Acme'"}, "",
       {"--workdir", media, setup, "/S", "/D=C:\\Program Files\\Acme"}},
      {{"--installer-args=/VERYSILENT \"/DIR=C:\\A B\"", "--installer=My Setup.exe"}, "",
       {"--workdir", media, setup, "/VERYSILENT", "/DIR=C:\\A B"}},
      {{"--installer", package, "--installer-args", "/qn"}, "", {"--workdir", media, "msiexec", "/i", package, "/qn"}},
      {{"--installer", package}, "", {"--workdir", media, "msiexec", "/i", package}},
      {{"--installer-args", "/S"}, bundle.root + "/chosen.exe", {"--workdir", bundle.root + "/", bundle.root + "/chosen.exe"}},
      {{}, package, {"--workdir", media, "msiexec", "/i", package}},
  };
  int dialogs = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    // The dialog's answer is written only for the cases that expect a dialog.
    if (!c.chosen.empty()) WriteFile(bundle.control + "/zenity.choice", c.chosen + "\n");
    RunOptions options = LauncherRunOptions(bundle);
    options.args = c.args;
    options.workingFolder = media;
    const RunResult run = RunLauncher(bundle, "Brackenfold", options);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    // Dialogs keep a running count across cases, so a case with no dialog must leave the zenity
    // total unchanged.
    dialogs += c.chosen.empty() ? 0 : 1;
    EXPECT_EQ(RecordedCalls(bundle, "zenity"), dialogs);
    EXPECT_EQ(RecordedArgs(bundle, "wine"), c.engine);
    // After each run the instance file reads "Not Running", so the next case's launch is not
    // refused.
    EXPECT_EQ(ReadFile(bundle.paths.instanceFile), "Not Running\n");
    EXPECT_TRUE(WaitForStandInsToEnd(bundle, 10));
  }
}

}  // namespace
