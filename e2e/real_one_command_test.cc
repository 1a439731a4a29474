// End-to-end: "quillon-bundle --installer SETUP" takes a real NSIS installer to a finished
// bundle (unattended without a display, interactively on one): the installer run through the bundle's own Brackenfold under Debian's Wine, the one
// program it installed made the bundle's program with its icon and version, and Valnor running
// it; an installer of two programs leaves the choice to the user.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bundle/bundle_layout.h"
#include "bundle/info_plist.h"
#include "bundle/shell.h"
#include "bundle/text_file.h"
#include "bundle_maker/test_exe.h"
#include "checker/plist_parser.h"
#include "e2e/real_env.h"
#include "tests/fixture.h"

namespace fs = std::filesystem;

namespace {


// A silent installer of one program with a Start Menu shortcut and an uninstaller.
const char kOneProgramInstaller[] = R"(Unicode true
Name "Acme One"
OutFile "acme-one-setup.exe"
InstallDir "$PROGRAMFILES\Acme One"
RequestExecutionLevel admin
SilentInstall silent
Section
  SetOutPath "$INSTDIR"
  File "/oname=acme.exe" "sample32.exe"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateDirectory "$SMPROGRAMS\Acme One"
  CreateShortCut "$SMPROGRAMS\Acme One\Acme One.lnk" "$INSTDIR\acme.exe"
  CreateShortCut "$SMPROGRAMS\Acme One\Uninstall.lnk" "$INSTDIR\uninstall.exe"
SectionEnd
Section "Uninstall"
SectionEnd
)";

// A silent installer of two programs, one with a shortcut and one without.
const char kTwoProgramInstaller[] = R"(Unicode true
Name "Acme Two"
OutFile "acme-two-setup.exe"
InstallDir "$PROGRAMFILES\Acme Two"
RequestExecutionLevel admin
SilentInstall silent
Section
  SetOutPath "$INSTDIR"
  File "/oname=acme.exe" "sample32.exe"
  File "/oname=acmetool.exe" "sample32.exe"
  CreateDirectory "$SMPROGRAMS\Acme Two"
  CreateShortCut "$SMPROGRAMS\Acme Two\Acme.lnk" "$INSTDIR\acme.exe"
SectionEnd
)";

// Runs the tool without a desktop display; returns its status, fills *out and *err apart.
int RunOneCommand(const std::vector<std::string>& words, std::string* out, std::string* err) {
  std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY QUILLON_WAIT_SECONDS=60 " +
                        QuoteForShell(QUILLON_BUNDLE_TOOL);
  for (const std::string& word : words) command += " " + QuoteForShell(word);
  const std::string outFile = WorkFolder() + "/one-command.out", errFile = WorkFolder() + "/one-command.err";
  const int status = RunShellCommand(command + " > " + QuoteForShell(outFile) + " 2> " + QuoteForShell(errFile));
  *out = ReadFile(outFile);
  *err = ReadFile(errFile);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Returns the string entries of the Info.plist as libplist reads the whole file.
std::map<std::string, std::string> ParsedStrings(const std::string& infoPlist, const std::vector<std::string>& keys) {
  const ParsedPlist parsed = ParsePlist(ReadFile(infoPlist), keys);
  EXPECT_TRUE(parsed.readable) << ReadFile(infoPlist);
  std::map<std::string, std::string> strings;
  for (const auto& entry : parsed.entries) strings[entry.first] = entry.second.text;
  return strings;
}

// Returns the images of the sample's own icon (sample/sample.ico), by size, as icotool writes them.
std::map<int, std::string> SampleIconImages(const std::string& folder) {
  fs::remove_all(folder);
  fs::create_directories(folder);
  RunShellCommand("icotool -x -o " + QuoteForShell(folder) + " " + QuoteForShell(QUILLON_SAMPLE_ICON));
  std::map<int, std::string> images;
  for (const auto& entry : fs::directory_iterator(folder)) {
    images[std::atoi(SizeOf(entry.path().string()).c_str())] = entry.path().string();
  }
  return images;
}

// Expects png to show the same pixels as the sample icon's image of its size at a few places.
void ExpectSamplePixels(const std::string& png, const std::string& sample, int size) {
  for (const auto& at : {std::pair<int, int>{size / 2, size / 2}, {size / 2, size / 6}, {size / 4, size * 3 / 8}}) {
    EXPECT_EQ(PixelOf(png, at.first, at.second), PixelOf(sample, at.first, at.second))
        << png << " at " << at.first << "," << at.second;
  }
}

// Draws the bundle's icon (its desktop PNG) above its name and version, as Finder shows a bundle.
bool DrawBundlePicture(const std::string& iconPng, const std::string& name, const std::string& version,
                       const std::string& picture) {
  const std::string command =
      "convert -size 360x300 xc:'#f4f4f6' \\( " + QuoteForShell(iconPng) +
      " -resize 160x160 \\) -gravity north -geometry +0+28 -composite -font DejaVu-Sans -pointsize 20 "
      "-fill '#1c1c1e' -annotate +0+206 " + QuoteForShell(name + ".app") +
      " -pointsize 14 -fill '#6e6e73' -annotate +0+240 " + QuoteForShell("Version " + version) + " " +
      QuoteForShell(picture);
  return RunShellCommand(command) == 0 && fs::exists(picture);
}

}  // namespace

TEST(RealOneCommand, AnInstallerBecomesABundleWithTheProgramsIconThatRunsIt) {
  SKIP_WITHOUT_REAL_RUNS();
  std::string missing = MissingForInstallerRuns();
  if (!missing.empty()) GTEST_SKIP() << "skipped: " << missing;
  if (FindExecutable("icns2png").empty() || FindExecutable("icotool").empty()) {
    GTEST_SKIP() << "skipped: icoutils or icnsutils is not installed (scripts/install-deps real)";
  }
  const std::string setup = BuildInstaller(WorkFolder() + "/One Media", kOneProgramInstaller, "acme-one-setup.exe");
  ASSERT_FALSE(setup.empty());

  std::string out, err;
  ASSERT_EQ(RunOneCommand({"--installer", setup, "--name", "Acme One", "--dest", WorkFolder(), "--x11", "xvfb",
                           "--force", "--prefix-from", SeedPrefix(), "--link-prefix", "--unattended", "--flags",
                           "--seconds 1 one \"two words\"", "--background"},
                          &out, &err),
            0)
      << out << err;
  const std::string app = WorkFolder() + "/Acme One.app", contents = app + "/Contents";
  const std::string program = "/Program Files (x86)/Acme One/acme.exe";
  EXPECT_NE(out.find("the bundle's program is now " + program), std::string::npos) << out << err;
  EXPECT_NE(out.find("verdict: the bundle can launch"), std::string::npos) << "wrapper-check did not run:\n" << out;
  EXPECT_NE(out.find("\n[ok]      DLLs: every DLL that acme.exe needs at its start is there ("), std::string::npos) << out;
  EXPECT_EQ(err.find(": warning: "), std::string::npos) << err;

  // Info.plist: the launchers' five keys in their lines, and the identity keys as libplist reads them.
  const std::string infoPlist = contents + "/Info.plist";
  const LaunchConfig config = ReadLaunchConfig(infoPlist);
  EXPECT_EQ(config.cmdLine, program);
  EXPECT_EQ(config.workdir, "/Program Files (x86)/Acme One");
  EXPECT_EQ(config.cmdLineFlags, "--seconds 1 one \"two words\"");
  EXPECT_EQ(config.quickX11KillShutdown, "false");
  std::map<std::string, std::string> identity =
      ParsedStrings(infoPlist, {"CFBundleIdentifier", "CFBundleDisplayName", "CFBundleShortVersionString",
                                "CFBundleVersion", "CFBundleInfoDictionaryVersion", "CFBundleIconFile"});
  EXPECT_EQ(identity["CFBundleIdentifier"].compare(0, 29, "org.quillon.wrapper.Acme-One-"), 0);
  EXPECT_EQ(identity["CFBundleDisplayName"], "Acme One");
  EXPECT_EQ(identity["CFBundleShortVersionString"], "1.4");
  EXPECT_EQ(identity["CFBundleVersion"], "1.4");
  EXPECT_EQ(identity["CFBundleInfoDictionaryVersion"], "6.0");
  ASSERT_EQ(identity["CFBundleIconFile"], "Acme One.icns");

  // The icon: the sample's own pixels in every size of the icns, read back with icns2png, and in
  // the desktop PNG of the largest size.
  const std::map<int, std::string> sample = SampleIconImages(WorkFolder() + "/sample-icon");
  const std::string icnsOut = WorkFolder() + "/one-icns";
  fs::remove_all(icnsOut);
  fs::create_directories(icnsOut);
  RunShellCommand("icns2png -x -o " + QuoteForShell(icnsOut) + " " +
                  QuoteForShell(contents + "/Resources/Acme One.icns") + " > /dev/null");
  std::vector<int> sizes;
  for (const auto& entry : fs::directory_iterator(icnsOut)) {
    const int size = std::atoi(SizeOf(entry.path().string()).c_str());
    sizes.push_back(size);
    ASSERT_EQ(sample.count(size), 1u) << size;
    ExpectSamplePixels(entry.path().string(), sample.at(size), size);
  }
  std::sort(sizes.begin(), sizes.end());
  EXPECT_EQ(sizes, (std::vector<int>{16, 32, 48, 256}));
  const std::string desktopPng = contents + "/Resources/Acme One.png";
  EXPECT_EQ(SizeOf(desktopPng), "256x256");
  ExpectSamplePixels(desktopPng, sample.at(256), 256);
  EXPECT_TRUE(DrawBundlePicture(desktopPng, "Acme One", identity["CFBundleShortVersionString"],
                                ArtifactFolder() + "/bundle-with-icon.png"));

  // Valnor runs the installed program.
  const std::string report = contents + kDriveCTail + "/Program Files (x86)/Acme One/sample-received.txt";
  fs::remove(report);
  const std::string valnor = contents + "/MacOS/Valnor";
  RunResult result = RunProgram(valnor, valnor, RealLauncherRunOptions());
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  std::map<std::string, std::string> received = ReadReport(report);
  EXPECT_EQ(received["program"], "C:\\Program Files (x86)\\Acme One\\acme.exe");
  EXPECT_EQ(received["argument 3"], "one");
  EXPECT_EQ(received["argument 4"], "two words");
  EXPECT_EQ(received["window"], "shown and closed");
  ExpectCleanEnd(contents);
}

TEST(RealOneCommand, AnInstallerOfTwoProgramsLeavesTheChoiceWithTheList) {
  SKIP_WITHOUT_REAL_RUNS();
  std::string missing = MissingForInstallerRuns();
  if (!missing.empty()) GTEST_SKIP() << "skipped: " << missing;
  const std::string setup = BuildInstaller(WorkFolder() + "/Two Media", kTwoProgramInstaller, "acme-two-setup.exe");
  ASSERT_FALSE(setup.empty());

  std::string out, err;
  ASSERT_EQ(RunOneCommand({"--installer", setup, "--name", "Acme Two", "--dest", WorkFolder(), "--x11", "xvfb",
                           "--force", "--prefix-from", SeedPrefix(), "--link-prefix", "--unattended", "--flags",
                           "-safe"},
                          &out, &err),
            0)
      << out << err;
  const std::string app = WorkFolder() + "/Acme Two.app", contents = app + "/Contents";
  EXPECT_NE(out.find("quillon-bundle: the installer installed 2 programs:\n"
                     "/Program Files (x86)/Acme Two/acme.exe\tStart Menu shortcut "),
            std::string::npos)
      << out << err;
  EXPECT_NE(out.find("/Program Files (x86)/Acme Two/acmetool.exe\tnew since the bundle was made\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("quillon-bundle set-program " + QuoteForShell(app) +
                     " \"/Program Files (x86)/Acme Two/acmetool.exe\" --flags -safe --quick\n"),
            std::string::npos)
      << out;
  // No program is set, and the mode given stays for set-program to keep.
  EXPECT_FALSE(FileHasLine(contents + "/Info.plist", "\t<key>QVOEMCmdLine</key>"));
  EXPECT_EQ(ReadLaunchConfig(contents + "/Info.plist").quickX11KillShutdown, "true");
  EXPECT_TRUE(fs::exists(contents + kDriveCTail + "/Program Files (x86)/Acme Two/acmetool.exe"));
  EXPECT_TRUE(WaitForBundleServersToEnd(contents, 20));
}

// On a desktop the choice among several programs is a zenity list dialog: the second row,
// chosen as a user would, becomes the bundle's program.
TEST(RealOneCommand, OnADesktopTheListDialogChoosesAmongSeveral) {
  SKIP_WITHOUT_REAL_RUNS();
  std::string missing = MissingForInstallerRuns();
  if (!missing.empty()) GTEST_SKIP() << "skipped: " << missing;
  const std::string setup = BuildInstaller(WorkFolder() + "/Two Media", kTwoProgramInstaller, "acme-two-setup.exe");
  ASSERT_FALSE(setup.empty());
  pid_t desktop = 0;
  const std::string display = StartTestDisplay(175, &desktop);
  ASSERT_FALSE(display.empty()) << "could not start an Xvfb for the dialog";

  RunOptions options;
  options.env = {{"DISPLAY", display}, {"QUILLON_WAIT_SECONDS", "60"}};
  options.unsetEnv = {"WAYLAND_DISPLAY"};
  // The installer runs on the bundle's hidden server, so it runs unattended; the list dialog
  // still shows on the desktop.
  options.args = {"--installer", setup, "--unattended", "--name", "Acme Three", "--dest", WorkFolder(), "--x11",
                  "xvfb", "--force", "--prefix-from", SeedPrefix(), "--link-prefix"};
  options.limitSeconds = 150;
  const std::string out = WorkFolder() + "/one-dialog.out", err = WorkFolder() + "/one-dialog.err";
  const pid_t tool = StartProgram(QUILLON_BUNDLE_TOOL, QUILLON_BUNDLE_TOOL, options, out, err);
  // Down twice selects the second row; Return chooses it.
  const std::string title = "'Quillon: Acme Three'";
  EXPECT_EQ(RunShellCommand("export DISPLAY=" + display + "; timeout 90 xdotool search --sync --onlyvisible --name " +
                            title + " > /dev/null || exit 1; sleep 1; "
                            "w=$(xdotool search --onlyvisible --name " + title + " | head -n 1); "
                            "xdotool windowfocus --sync \"$w\"; xdotool key Down Down; sleep 0.5; xdotool key Return"),
            0)
      << "the list dialog did not show up";
  RunResult result = WaitProgram(tool, 120, out, err);
  kill(desktop, SIGKILL);
  EXPECT_EQ(result.exitStatus, 0) << result.out << result.err;
  EXPECT_NE(result.err.find("quillon-bundle: the installer installed 2 programs; choose the bundle's program in the dialog"),
            std::string::npos)
      << result.err;
  const std::string contents = WorkFolder() + "/Acme Three.app/Contents";
  EXPECT_EQ(ReadLaunchConfig(contents + "/Info.plist").cmdLine, "/Program Files (x86)/Acme Two/acmetool.exe");
  EXPECT_NE(result.out.find("verdict: the bundle can launch"), std::string::npos) << result.out;
  EXPECT_TRUE(WaitForBundleServersToEnd(contents, 20));
}
