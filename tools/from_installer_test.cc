/*
 * Tests the commands and texts built by from_installer.h, then drives ChooseProgramInDialog
 * through a shell script named zenity placed first on PATH. The script records its arguments one
 * per line and prints a prepared answer file, or exits 1 when there is none, which plays a
 * cancelled dialog. kListing and kListed hold the same two candidates: once as the tab-separated
 * text DescribeProgramChoice prints, and once as values.
 */
#include "tools/from_installer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "bundle/shell.h"
#include "tests/fixture.h"
#include "tests/scoped_env.h"

namespace {

const char kListing[] =
    "/Program Files (x86)/Acme/acme.exe\tStart Menu shortcut /users/root/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Acme/Acme.lnk\n"
    "/Program Files (x86)/Acme/acme tool.exe\tnew since the bundle was made\n";

const std::vector<ListedProgram> kListed = {
    {"/Program Files (x86)/Acme/acme.exe",
     "Start Menu shortcut /users/root/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Acme/Acme.lnk"},
    {"/Program Files (x86)/Acme/acme tool.exe", "new since the bundle was made"}};

TEST(FromInstallerCommands, QuoteEveryValue) {
  // The '$' in the bundle path comes out as \$ inside double quotes, so the shell does not expand
  // it.
  EXPECT_EQ(ComposeRunInstallerCommand("/A/My $Game.app", "/Media/set up.exe", ""),
            "exec \"/A/My \\$Game.app/Contents/Brackenfold.app/Contents/MacOS/Brackenfold\" --installer "
            "\"/Media/set up.exe\"");
  // The installer's words become one quoted argument, in which inner quotes, backslashes and '$'
  // are each escaped.
  EXPECT_EQ(ComposeRunInstallerCommand("/A/B.app", "/M/s.exe", "/DIR=\"C:\\Program Files\\$x\" /SILENT"),
            "exec \"/A/B.app/Contents/Brackenfold.app/Contents/MacOS/Brackenfold\" --installer \"/M/s.exe\" "
            "--installer-args \"/DIR=\\\"C:\\\\Program Files\\\\\\$x\\\" /SILENT\"");
  // ShellWord leaves "--flags" and "--quick" bare but quotes the option that holds a space and
  // quotes.
  EXPECT_EQ(ComposeSetProgramLine("/A/Acme.app", "/Program Files/a.exe", {"--flags", "-windowed \"x\"", "--quick"}),
            "quillon-bundle set-program \"/A/Acme.app\" \"/Program Files/a.exe\" --flags \"-windowed \\\"x\\\"\" --quick");
  EXPECT_EQ(DescribeProgramChoice("/A/Acme.app", kListed, {"--background"}),
            "quillon-bundle: the installer installed 2 programs:\n" + std::string(kListing) +
                "quillon-bundle: the bundle has no program yet; make one of them its program with one of these lines:\n"
                "quillon-bundle set-program \"/A/Acme.app\" \"/Program Files (x86)/Acme/acme.exe\" --background\n"
                "quillon-bundle set-program \"/A/Acme.app\" \"/Program Files (x86)/Acme/acme tool.exe\" --background\n");
}

// The list dialog through a stand-in zenity that records its words and answers as told.
TEST_F(BundleTest, TheListDialogOffersTheCandidatesAndTakesOnlyOneOfThem) {
  const std::string zenity = bundle.root + "/dialog-bin/zenity";
  RunShellCommand("mkdir -p " + QuoteForShell(bundle.root + "/dialog-bin"));
  WriteFile(zenity,
            "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + bundle.root + "/zenity.words\"\n"
            "cat \"" + bundle.root + "/zenity.answer\" 2>/dev/null || exit 1\n");
  chmod(zenity.c_str(), 0755);
  // The script's folder comes first, so the dialog command finds it before any other zenity.
  // DISPLAY is set so that a desktop is seen and the dialog is offered.
  ScopedEnv path("PATH", bundle.root + "/dialog-bin:/usr/bin:/bin");
  ScopedEnv display("DISPLAY", ":99");
  const std::vector<ListedProgram>& candidates = kListed;
  const struct {
    const char* answer;  // nullptr: the dialog is cancelled
    const char* chosen;
  } cases[] = {
      {"/Program Files (x86)/Acme/acme tool.exe\n", "/Program Files (x86)/Acme/acme tool.exe"},
      {"/Program Files (x86)/Acme/other.exe\n", ""},
      {nullptr, ""},
  };
  // The cases run in order. A listed path is returned, an unlisted path the dialog wrote is
  // refused, and a missing answer makes the script exit 1, so nothing is chosen. The answer file
  // is reset before each run.
  for (const auto& c : cases) {
    RunShellCommand("rm -f " + QuoteForShell(bundle.root + "/zenity.answer"));
    if (c.answer != nullptr) WriteFile(bundle.root + "/zenity.answer", c.answer);
    EXPECT_EQ(ChooseProgramInDialog("Acme", candidates, bundle.root), c.chosen);
  }
  // The script overwrites its words file on each run. All three runs pass the same words, so the
  // last file stands for every case.
  EXPECT_EQ(ReadFile(bundle.root + "/zenity.words"),
            "--list\n--title=Quillon: Acme\n--text=The installer installed several programs. Which one should "
            "the bundle \"Acme\" open?\n--column=Program\n--column=Found as\n--print-column=1\n--width=760\n"
            "--height=320\n" + candidates[0].path + "\n" + candidates[0].foundAs + "\n" + candidates[1].path +
                "\n" + candidates[1].foundAs + "\n");
  // Without a desktop no dialog is shown.
  RunShellCommand("rm -f " + QuoteForShell(bundle.root + "/zenity.words"));
  ScopedEnv noDisplay("DISPLAY", "", true);
  ScopedEnv noWayland("WAYLAND_DISPLAY", "", true);
  // A listed answer is prepared, so an empty result here can only mean that no dialog ran, which
  // the missing words file confirms.
  WriteFile(bundle.root + "/zenity.answer", candidates[0].path + "\n");
  EXPECT_EQ(ChooseProgramInDialog("Acme", candidates, bundle.root), "");
  EXPECT_FALSE(PathExists(bundle.root + "/zenity.words"));
}

}  // namespace
