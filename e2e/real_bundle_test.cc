// End-to-end: bundles built by the assembly tool around the sample program, started through
// the real launchers, run by Debian's Wine on the launcher's own Xvfb.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bundle/info_plist.h"
#include "bundle/shell.h"
#include "e2e/real_env.h"
#include "tests/fixture.h"

namespace fs = std::filesystem;

namespace {

// The sample writes this file beside itself. The tests look for it in the bundle's prefix and in
// the installer's media folder.
const char kReportName[] = "sample-received.txt";

// Returns a stand-in Windows program: a file that begins with "MZ", as the tool wants one.
std::string StandInProgram() {
  // This is a file that begins with "MZ", which the tool accepts as a program. Wine never runs it,
  // because the tests that use it pass --x11 /bin/true.
  const std::string program = WorkFolder() + "/stand-in.exe";
  WriteFile(program, "MZ stand-in\n");
  return program;
}

// Where the sample in a bundle built with --install-dir "/Program Files/Sample" reports.
std::string BundleReport(const std::string& contents) {
  // The Windows install folder C:\Program Files\Sample is found under drive_c of the default
  // prefix inside the bundle's SharedSupport.
  return contents + "/SharedSupport/Ambergate/support/default/drive_c/Program Files/Sample/" +
         kReportName;
}

}  // namespace

// Runs first (CTest fixture): the tool creates the run's one Wine prefix with wineboot.
TEST(RealPrefix, ToolCreatesTheWinePrefixWithWineboot) {
  SKIP_WITHOUT_REAL_RUNS();
  std::string output;
  // The output is captured so that a failing status prints it. The checks below expect the program
  // to be installed under "Program Files/<name>", taken from --name.
  ASSERT_EQ(RunBundleTool({"--program", QUILLON_SAMPLE, "--name", "Seed", "--dest", WorkFolder(),
                           "--x11", "xvfb", "--force"},
                          &output),
            0)
      << output;
  EXPECT_NE(output.find("creating the Wine prefix"), std::string::npos) << output;
  EXPECT_TRUE(fs::exists(SeedPrefix() + "/system.reg"));
  EXPECT_TRUE(fs::exists(SeedPrefix() + "/drive_c/Program Files/Seed/sample.exe"));
}

TEST(RealTool, BuildsTheWholeBundleWithTheFiveSettings) {
  // This test needs no Wine: --prefix-from copies an empty drive_c, and --x11 /bin/true stands for
  // the X server.
  fs::path fake = WorkFolder() + "/fake-prefix";
  fs::create_directories(fake / "drive_c");
  std::string output;
  ASSERT_EQ(RunBundleTool({"--program", StandInProgram(), "--name", "Layout", "--dest",
                           WorkFolder(), "--x11", "/bin/true", "--force", "--prefix-from",
                           fake.string(), "--install-dir", "/Games/Layout", "--workdir", "/Save",
                           "--flags", "-x \"two words\"", "--background", "--engine-requirement",
                           "Ambergate 8", "--desktop-folder", WorkFolder() + "/menu"},
                          &output),
            0)
      << output;
  std::string contents = WorkFolder() + "/Layout.app/Contents";
  LaunchConfig config = ReadLaunchConfig(contents + "/Info.plist");
  EXPECT_EQ(config.cmdLine, "/Games/Layout/stand-in.exe");
  EXPECT_EQ(config.workdir, "/Save");
  EXPECT_EQ(config.cmdLineFlags, "-x \"two words\"");
  EXPECT_EQ(config.engineRequirement, "Ambergate 8");
  // With --background, the plist's quickX11KillShutdown is expected to read "false".
  EXPECT_EQ(config.quickX11KillShutdown, "false");
  for (const char* part : {"MacOS/Valnor", "MacOS/pidof", "MacOS/QVX11.app/.X11location",
                           "MacOS/QVX11.app/Contents/MacOS/QVX11Server",
                           "Brackenfold.app/Contents/MacOS/Brackenfold", "Resources/Logs",
                           "SharedSupport/Ambergate/bin/wine", "SharedSupport/X11/lib",
                           "SharedSupport/Ambergate/support/default/drive_c/Games/Layout/stand-in.exe"}) {
    EXPECT_TRUE(fs::exists(contents + "/" + part)) << part;
  }
  // The link is relative, so the bundle keeps working after it is moved.
  EXPECT_EQ(fs::read_symlink(contents + "/SharedSupport/X11").string(),
            "../MacOS/QVX11.app/Contents/SharedSupport/X11");
  // The menu entry is named quillon-<name>.desktop inside --desktop-folder, and its Exec line
  // quotes the bundle's Valnor path.
  EXPECT_NE(ReadFile(WorkFolder() + "/menu/quillon-Layout.desktop")
                .find("Exec=\"" + contents + "/MacOS/Valnor\""),
            std::string::npos);
}

TEST(RealTool, WorksFromAnInstallPrefix) {
  std::string prefix = WorkFolder() + "/installed";
  // The prefix is cleared first so that files from an earlier run cannot satisfy the existence
  // checks.
  fs::remove_all(prefix);
  ASSERT_EQ(RunShellCommand(QuoteForShell(CMAKE_COMMAND) + " --install " +
                            QuoteForShell(PROJECT_BINARY_DIR) + " --prefix " +
                            QuoteForShell(prefix) + " > /dev/null"),
            0);
  for (const char* part : {"bin/quillon-bundle", "share/quillon/launchers/Valnor",
                           "share/quillon/launchers/Brackenfold", "bin/quillon-set-program",
                           "share/quillon/companions/linux/pidof",
                           "share/quillon/companions/linux/wine",
                           "share/quillon/companions/linux/QVX11Server"}) {
    EXPECT_TRUE(fs::exists(prefix + "/" + part)) << part;
  }
  fs::create_directories(WorkFolder() + "/fake-prefix/drive_c");
  std::string output;
  std::string command = QuoteForShell(prefix + "/bin/quillon-bundle") + " --program " +
                        QuoteForShell(StandInProgram()) + " --name Installed --force --dest " +
                        QuoteForShell(WorkFolder()) + " --x11 /bin/true --prefix-from " +
                        QuoteForShell(WorkFolder() + "/fake-prefix") + " > /dev/null 2>&1";
  ASSERT_EQ(RunShellCommand(command), 0);
  // The bundle's Valnor must match the installed launcher byte for byte, which shows that the
  // installed tool took it from its own share folder.
  EXPECT_EQ(ReadFile(WorkFolder() + "/Installed.app/Contents/MacOS/Valnor"),
            ReadFile(prefix + "/share/quillon/launchers/Valnor"));
}

TEST(RealTool, RefusesBadOptionsWithAClearMessage) {
  // An empty Taken.app is created up front. The last case, which runs without --force, must refuse
  // it, and the check at the end proves nothing was written into it.
  fs::create_directories(WorkFolder() + "/Taken.app");
  const std::string program = StandInProgram();
  const std::string dest = WorkFolder();
  struct Case {
    std::vector<std::string> words;
    std::string message;
  } cases[] = {
      {{}, "--name is required when no --program is given"},
      {{"--name", "No Program", "--flags", "-x"}, "--install-dir, --workdir and --flags need --program"},
      {{"--program", dest + "/missing.exe"}, "is not a file"},
      {{"--program", program, "--bogus"}, "unknown option \"--bogus\""},
      {{"--program", program, "--name"}, "option --name needs a value"},
      {{"--program", program, "--name", "a/b"}, "must be a plain file name"},
      {{"--program", program, "--workdir", "relative"}, "--workdir must begin with \"/\""},
      {{"--program", program, "--workdir", "/X/."}, "must not hold \".\" or \"..\" components"},
      {{"--program", program, "--flags", "a&b"}, "XML entity"},
      {{"--program", program, "--x11", "wayland"}, "--x11 takes auto, desktop, boxed, hidden"},
      {{"--program", program, "--dest", dest + "/nowhere"}, "does not exist"},
      {{"--program", program, "--dest", dest, "--name", "Taken", "--x11", "/bin/true"},
       "exists already; use --force"},
  };
  for (const Case& c : cases) {
    std::string output;
    // Every refusal must exit with status 1 and print its message as a substring. The failure
    // output shows both the wanted text and the actual text.
    EXPECT_EQ(RunBundleTool(c.words, &output), 1) << output;
    EXPECT_NE(output.find(c.message), std::string::npos) << "wanted: " << c.message << "\ngot: " << output;
  }
  EXPECT_TRUE(fs::is_empty(WorkFolder() + "/Taken.app")) << "an existing bundle was touched";
}

TEST(RealCompanions, X11LinkServesADisplayThatPidofListsUntilKilled) {
  SKIP_WITHOUT_REAL_RUNS();
  std::string contents = BuildSampleBundle("Companions", {});
  ASSERT_FALSE(contents.empty());
  std::vector<pid_t> before = BundleProcesses(contents, "QVX11Server");
  EXPECT_TRUE(before.empty());
  // The server is started from the MacOS folder and put in the background by the shell, so the
  // test keeps running while it serves :4711.
  RunShellCommand("cd " + QuoteForShell(contents + "/MacOS") +
                  "; ./QVX11.app/Contents/MacOS/QVX11Server :4711 > /dev/null 2>&1 &");
  std::vector<pid_t> servers;
  // This polls every 0.1 s, 100 times, so the server has up to 10 s to appear under its own name.
  for (int i = 0; i < 100 && servers.empty(); ++i) {
    usleep(100000);
    servers = BundleProcesses(contents, "QVX11Server");
  }
  ASSERT_EQ(servers.size(), 1u) << "the server did not show up as QVX11Server";
  int served = -1;
  // A zero status from xwininfo means something answers on :4711. There are at most 50 tries,
  // about 5 s.
  for (int i = 0; i < 50 && served != 0; ++i, usleep(100000)) {
    served = RunShellCommand("xwininfo -display :4711 -root > /dev/null 2>&1");
  }
  EXPECT_EQ(served, 0) << "nothing serves display :4711";

  // The engine adapter runs the sample there; pidof finds Wine's server by "wineserver".
  std::string prefix = contents + "/SharedSupport/Ambergate/support/default";
  std::string exe = prefix + "/drive_c/Program Files/Companions/sample.exe";
  // This runs the bundle's wine adapter directly, with WINEPREFIX and DISPLAY exported. The sample
  // receives "--seconds 1 direct", so "argument 3" reads "direct", and --workdir drive_c becomes
  // C:\.
  RunShellCommand("export WINEPREFIX=" + QuoteForShell(prefix) + " DISPLAY=:4711; " +
                  QuoteForShell(contents + "/SharedSupport/Ambergate/bin/wine") + " --workdir " +
                  QuoteForShell(prefix + "/drive_c") + " " + QuoteForShell(exe) +
                  " --seconds 1 direct > /dev/null 2>&1 &");
  std::vector<pid_t> wineservers;
  for (int i = 0; i < 300 && wineservers.empty(); ++i, usleep(100000)) {
    wineservers = BundleProcesses(contents, "wineserver");
  }
  EXPECT_EQ(wineservers.size(), 1u) << "pidof wineserver did not list Wine's server";
  std::string report = prefix + "/drive_c/Program Files/Companions/" + kReportName;
  // This waits up to 30 s, in 0.1 s steps, until the report's "window" entry is filled in.
  for (int i = 0; i < 300 && ReadReport(report)["window"].empty(); ++i) usleep(100000);
  EXPECT_EQ(ReadReport(report)["argument 3"], "direct");
  EXPECT_EQ(ReadReport(report)["working folder"], "C:\\");
  EXPECT_EQ(ReadReport(report)["DISPLAY"], ":4711");
  EXPECT_EQ(ReadReport(report)["window"], "shown and closed");
  // Killing the server with SIGKILL must still let every one of the bundle's servers end within 20
  // s.
  kill(servers[0], SIGKILL);
  EXPECT_TRUE(WaitForBundleServersToEnd(contents, 20));
}

TEST(RealValnor, QuickModeRunsTheSampleOnItsOwnDisplayAndShowsItsWindow) {
  SKIP_WITHOUT_REAL_RUNS();
  std::string contents = BuildSampleBundle(
      "Quick Sample", {"--install-dir", "/Program Files/Sample", "--workdir", "/Quillon Work",
                       "--flags", "--seconds 6 first \"two words\"", "--quick"});
  ASSERT_FALSE(contents.empty());
  std::string valnor = contents + "/MacOS/Valnor";
  std::string out = WorkFolder() + "/quick.out", err = WorkFolder() + "/quick.err";
  // Valnor is started in the background so the window can be seen and photographed while the
  // sample's 6 seconds run.
  pid_t launcher = StartProgram(valnor, valnor, RealLauncherRunOptions(), out, err);
  ASSERT_TRUE(WaitForReport(BundleReport(contents), 90)) << ReadFile(err);
  std::string display = ReadReport(BundleReport(contents))["DISPLAY"];
  ASSERT_TRUE(WaitForWindow(display, "Quillon sample", 20)) << "no sample window on " << display;
  usleep(700000);  // let the window paint
  std::string picture = ArtifactFolder() + "/valnor-quick-window.png";
  ASSERT_TRUE(TakeScreenshot(display, picture));
  // This expects more than 2% of the picture to be in the sample's colour.
  EXPECT_GT(SampleColourShare(picture), 0.02) << "the sample window is not in " << picture;

  RunResult result = WaitProgram(launcher, 120, out, err);
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  std::map<std::string, std::string> report = ReadReport(BundleReport(contents));
  EXPECT_EQ(report["arguments"], "4");
  EXPECT_EQ(report["argument 3"], "first");
  EXPECT_EQ(report["argument 4"], "two words");
  // --workdir "/Quillon Work" maps to C:\Quillon Work.
  EXPECT_EQ(report["working folder"], "C:\\Quillon Work");
  EXPECT_EQ(report["window"], "shown and closed") << "the launcher returned before the program ended";
  ExpectCleanEnd(contents);
}

TEST(RealValnor, BackgroundModeWaitsForTheWineServer) {
  SKIP_WITHOUT_REAL_RUNS();
  std::string contents = BuildSampleBundle(
      "Background Sample",
      {"--install-dir", "/Program Files/Sample", "--flags", "--seconds 2 bg", "--background"});
  ASSERT_FALSE(contents.empty());
  std::string valnor = contents + "/MacOS/Valnor";
  // RunProgram blocks until Valnor exits, so every check after it sees the finished run.
  RunResult result = RunProgram(valnor, valnor, RealLauncherRunOptions());
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  std::map<std::string, std::string> report = ReadReport(BundleReport(contents));
  EXPECT_EQ(report["argument 3"], "bg");
  // Without --workdir, the working folder is the install dir.
  EXPECT_EQ(report["working folder"], "C:\\Program Files\\Sample");
  EXPECT_EQ(report["window"], "shown and closed");
  // rfind(":", 0) == 0 means DISPLAY begins with a colon.
  EXPECT_EQ(report["DISPLAY"].rfind(":", 0), 0u);
  // The launcher returned only after the Wine server had ended, so it is gone already.
  EXPECT_TRUE(BundleProcesses(contents, "wineserver").empty());
  ExpectCleanEnd(contents);
}

// Brackenfold runs the sample as an installer chosen in the file dialog: once through a
// stand-in zenity that prints the path, once through the real zenity on an Xvfb display.
class RealBrackenfold : public ::testing::Test {
 protected:
  // The sample is copied in as setup.exe, and any old report is removed so that the checks read
  // only this run's output.
  void SetUp() override {
    SKIP_WITHOUT_REAL_RUNS();
    contents = BuildSampleBundle("Installer Sample", {"--quick"});
    ASSERT_FALSE(contents.empty());
    media = WorkFolder() + "/Installer Media";
    fs::create_directories(media);
    installer = media + "/setup.exe";
    fs::copy_file(QUILLON_SAMPLE, installer, fs::copy_options::overwrite_existing);
    fs::remove(media + "/" + kReportName);
  }
  void TearDown() override {
    // Only the real-dialog test starts a display server. In every other test desktopServer stays 0
    // and nothing is killed.
    if (desktopServer > 0) kill(desktopServer, SIGKILL);
  }

  // Expects the installer to have run on the launcher's own display, in its own folder.
  void ExpectInstallerRan(const std::string& dialogDisplay) {
    std::map<std::string, std::string> report = ReadReport(media + "/" + kReportName);
    // An installer is started with no flags, so the report counts 0 arguments.
    EXPECT_EQ(report["arguments"], "0");
    EXPECT_NE(report["working folder"].find("Installer Media"), std::string::npos);
    EXPECT_EQ(report["DISPLAY"].rfind(":", 0), 0u);
    EXPECT_NE(report["DISPLAY"], dialogDisplay) << "the installer ran on the dialog's display";
    EXPECT_EQ(report["window"], "shown and closed");
    EXPECT_FALSE(PathExists(contents + "/MacOS/QVTempfile")) << "the scratch file is left";
    ExpectCleanEnd(contents);
  }

  std::string contents, media, installer;
  pid_t desktopServer = 0;
};

TEST_F(RealBrackenfold, RunsTheInstallerChosenThroughAStandInZenity) {
  std::string bin = WorkFolder() + "/stand-in-zenity";
  fs::create_directories(bin);
  // This script prints the installer's path as zenity's choice. Putting its folder first in PATH
  // makes Brackenfold find it before any installed zenity.
  WriteFile(bin + "/zenity", "#!/bin/sh\nprintf '%s\\n' " + QuoteForShell(installer) + "\n");
  fs::permissions(bin + "/zenity", fs::perms::owner_all);
  RunOptions options = RealLauncherRunOptions();
  options.env["PATH"] = bin + ":" + std::getenv("PATH");
  // The dialog's DISPLAY is a name no server uses, so the installer's DISPLAY must differ from it.
  // WAYLAND_DISPLAY is unset, so the run goes only through DISPLAY.
  options.env["DISPLAY"] = ":stand-in";
  options.unsetEnv = {"WAYLAND_DISPLAY"};
  std::string brackenfold = contents + "/Brackenfold.app/Contents/MacOS/Brackenfold";
  RunResult result = RunProgram(brackenfold, brackenfold, options);
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  ExpectInstallerRan(":stand-in");
}

TEST_F(RealBrackenfold, RunsTheInstallerChosenInTheRealZenityDialog) {
  if (FindExecutable("zenity").empty() || FindExecutable("xdotool").empty()) {
    GTEST_SKIP() << "skipped: zenity or xdotool is not installed (scripts/install-deps real)";
  }
  std::string display = StartTestDisplay(140, &desktopServer);
  ASSERT_FALSE(display.empty()) << "could not start an Xvfb for the dialog";
  RunOptions options = RealLauncherRunOptions();
  options.env["DISPLAY"] = display;
  options.unsetEnv = {"WAYLAND_DISPLAY"};
  std::string brackenfold = contents + "/Brackenfold.app/Contents/MacOS/Brackenfold";
  std::string out = WorkFolder() + "/zenity.out", err = WorkFolder() + "/zenity.err";
  // The launcher is started in the background first, so ChooseInFileDialog can drive its dialog
  // while it waits.
  pid_t launcher = StartProgram(brackenfold, brackenfold, options, out, err);
  bool driven = ChooseInFileDialog(display, installer);
  EXPECT_TRUE(driven) << "the file dialog did not show up on " << display;
  RunResult result = WaitProgram(launcher, 90, out, err);
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  // The installer must have run on a display other than the Xvfb that showed the dialog.
  ExpectInstallerRan(display);
}
