// End-to-end on a desktop: bundles made by the tool around the sample program, opened through
// their Valnor from a "desktop" (an Xvfb of the test's own that demands its cookie, with a
// window manager), run by Debian's Wine. The program's windows are the desktop's own windows,
// with its clipboard and its screen; nothing of a run is left after its end or a quit; and only
// this user reaches a bundle's display. The test process works in a private /tmp and network
// namespace, so its X sockets, lock files and abstract names meet nothing else on the machine.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bundle/shell.h"
#include "bundle/text_file.h"
#include "e2e/real_env.h"
#include "platform/programs.h"
#include "tests/fixture.h"
#include "x11_server/server_test_env.h"

namespace fs = std::filesystem;

namespace {

const char kTitle[] = "Quillon sample";
const char kClipboardText[] = "Text copied on the desktop, read by the Windows program";

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Where the sample in a bundle made with --install-dir "/Program Files/Sample" reports.
std::string ReportOf(const std::string& contents) {
  return contents + "/SharedSupport/Ambergate/support/default/drive_c/Program Files/Sample/sample-received.txt";
}

// Runs command in the shell with the desktop's cookie; returns its exit status and output.
RunResult OnDesktop(const TestDesktop& desktop, const std::string& command) {
  return RunClient(command, {{"DISPLAY", desktop.display}, {"XAUTHORITY", desktop.xauthority}});
}

// Returns the IDs of the windows named title on the desktop (xdotool's search), one a line.
std::vector<std::string> WindowsNamed(const TestDesktop& desktop, const std::string& title) {
  const RunResult found = OnDesktop(desktop, "xdotool search --name " + QuoteForShell(std::string("^") + title + "$"));
  return found.exitStatus == 0 ? SplitLines(found.out) : std::vector<std::string>();
}

// Waits up to seconds until count windows named title show on the desktop.
bool WaitForWindows(const TestDesktop& desktop, const std::string& title, std::size_t count, double seconds) {
  const auto start = std::chrono::steady_clock::now();
  while (WindowsNamed(desktop, title).size() != count) {
    if (SecondsSince(start) > seconds) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return true;
}

// Returns the processes of the bundle that a run may leave: its servers and the program.
std::vector<pid_t> LeftOf(const std::string& contents) {
  std::vector<pid_t> left;
  for (const char* name : {"QVX11Server", "Xvfb", "Xephyr", "wineserver", "sample.exe"}) {
    for (pid_t pid : BundleProcesses(contents, name)) left.push_back(pid);
  }
  return left;
}

// The desktop, its window manager and its clipboard owner, started once for all the tests.
class RealDesktop : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    skip_ = MissingForRealRuns();
    if (skip_.empty()) skip_ = MissingForServerTests();
    for (const char* program : {"openbox", "xclip", "xdotool"}) {
      if (skip_.empty() && FindProgramOnPath(program).empty()) {
        skip_ = std::string(program) + " is not installed (scripts/install-deps real)";
      }
    }
    if (!skip_.empty()) return;
    folder_ = WorkFolder() + "/desktop";
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    if (!StartTestDesktop(40, folder_, DesktopAccess::kCookie, &desktop_, "1280x800x24")) {
      skip_ = "the test desktop did not come up";
      return;
    }
    RunOptions options;
    options.env = {{"DISPLAY", desktop_.display}, {"XAUTHORITY", desktop_.xauthority}};
    options.limitSeconds = 3600;
    windowManager_ = StartProgram(FindProgramOnPath("openbox"), "openbox", options, folder_ + "/openbox.log",
                                  folder_ + "/openbox.log");
    WriteFile(folder_ + "/clipboard.txt", kClipboardText);
    options.args = {"-quiet", "-selection", "clipboard", "-i", folder_ + "/clipboard.txt"};
    clipboard_ = StartProgram(FindProgramOnPath("xclip"), "xclip", options, folder_ + "/xclip.log",
                              folder_ + "/xclip.log");
    // A desktop of the user's own around the program's window, for the picture: a background
    // and a clock.
    if (!FindProgramOnPath("xsetroot").empty()) OnDesktop(desktop_, "xsetroot -solid '#3b6e8f'");
    options.args = {"-geometry", "180x180+560+60"};
    if (!FindProgramOnPath("xclock").empty()) {
      clock_ = StartProgram(FindProgramOnPath("xclock"), "xclock", options, folder_ + "/xclock.log",
                            folder_ + "/xclock.log");
    }
    // The window manager has taken the screen once its check window is there.
    const auto start = std::chrono::steady_clock::now();
    while (OnDesktop(desktop_, "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q window").exitStatus != 0) {
      if (SecondsSince(start) > 20) {
        skip_ = "the window manager did not take the test desktop";
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }

  static void TearDownTestSuite() {
    for (pid_t* pid : {&clock_, &clipboard_, &windowManager_, &desktop_.pid}) {
      if (*pid > 0) {
        kill(*pid, SIGKILL);
        WaitUntilGone(*pid, 10);
        *pid = 0;
      }
    }
  }

  void SetUp() override {
    if (!skip_.empty()) GTEST_SKIP() << "skipped: " << skip_;
  }

  // Makes the bundle NAME around the sample, for the mode auto, with the sample's words.
  std::string MakeBundle(const std::string& name, const std::string& seconds) {
    return BuildSampleBundle(name, {"--x11", "auto", "--install-dir", "/Program Files/Sample", "--flags",
                                    "--seconds " + seconds});
  }

  // The options of a Valnor run started from the desktop (withDesktop) or from no desktop.
  RunOptions RunFrom(bool withDesktop) {
    RunOptions options = RealLauncherRunOptions();
    options.unsetEnv.push_back("XAUTHORITY");
    options.unsetEnv.push_back("QUILLON_X11_MODE");
    if (withDesktop) {
      options.unsetEnv = {"WAYLAND_DISPLAY", "QUILLON_X11_MODE"};
      options.env["DISPLAY"] = desktop_.display;
      options.env["XAUTHORITY"] = desktop_.xauthority;
    }
    return options;
  }

  // Starts the bundle's Valnor in the background, as a user's double-click would.
  pid_t Open(const std::string& contents, const RunOptions& options) {
    const std::string out = contents + "/../valnor.out";
    return StartProgram(contents + "/MacOS/Valnor", contents + "/MacOS/Valnor", options, out, out);
  }

  RunResult WaitForEnd(const std::string& contents, pid_t valnor, double seconds) {
    const std::string out = contents + "/../valnor.out";
    return WaitProgram(valnor, seconds, out, out);
  }

  static std::string skip_;
  static std::string folder_;
  static TestDesktop desktop_;
  static pid_t windowManager_;
  static pid_t clipboard_;
  static pid_t clock_;
};

std::string RealDesktop::skip_;
std::string RealDesktop::folder_;
TestDesktop RealDesktop::desktop_;
pid_t RealDesktop::windowManager_ = 0;
pid_t RealDesktop::clipboard_ = 0;
pid_t RealDesktop::clock_ = 0;

TEST_F(RealDesktop, TheProgramsWindowIsAWindowOfTheDesktopWithItsClipboardAndScreen) {
  const std::string contents = MakeBundle("Desktop Sample", "6");
  ASSERT_FALSE(contents.empty());
  fs::remove(ReportOf(contents));
  const pid_t valnor = Open(contents, RunFrom(true));
  ASSERT_TRUE(WaitForWindows(desktop_, kTitle, 1, 90)) << ReadFile(contents + "/Resources/Logs/LastX11.log");

  // A window of the desktop: the window manager frames it (it sets the frame's extents).
  const std::string window = WindowsNamed(desktop_, kTitle).front();
  const RunResult frame = OnDesktop(desktop_, "xprop -id " + window + " _NET_FRAME_EXTENTS");
  EXPECT_NE(frame.out.find("_NET_FRAME_EXTENTS(CARDINAL) = "), std::string::npos) << frame.out;
  const std::string picture = ArtifactFolder() + "/desktop-window.png";
  const RunResult shot = OnDesktop(desktop_, "xwd -root -silent > " + QuoteForShell(picture + ".xwd") +
                                                " && /usr/bin/convert " + QuoteForShell("xwd:" + picture + ".xwd") +
                                                " " + QuoteForShell("png:" + picture));
  EXPECT_EQ(shot.exitStatus, 0) << shot.out << shot.err;
  fs::remove(picture + ".xwd");

  const RunResult run = WaitForEnd(contents, valnor, 90);
  EXPECT_EQ(run.exitStatus, 0) << run.out;
  const auto report = ReadReport(ReportOf(contents));
  EXPECT_EQ(report.count("window") ? report.at("window") : "", "shown and closed");
  EXPECT_EQ(report.count("screen") ? report.at("screen") : "", "1280x800");
  EXPECT_EQ(report.count("clipboard") ? report.at("clipboard") : "", kClipboardText);
  // The program was given the bundle's display, which served the desktop.
  const std::string bundleDisplay = report.count("DISPLAY") ? report.at("DISPLAY") : "";
  EXPECT_NE(bundleDisplay, desktop_.display);
  EXPECT_NE(ReadFile(contents + "/Resources/Logs/LastX11.log")
                .find(bundleDisplay + " serves the desktop display " + desktop_.display + " (mode auto"),
            std::string::npos)
      << ReadFile(contents + "/Resources/Logs/LastX11.log");
  EXPECT_TRUE(WaitForWindows(desktop_, kTitle, 0, 10));
  ExpectCleanEnd(contents);
}

TEST_F(RealDesktop, AQuitLeavesNoWindowAndNoProcess) {
  const std::string contents = MakeBundle("Quit Sample", "300");
  ASSERT_FALSE(contents.empty());
  const pid_t valnor = Open(contents, RunFrom(true));
  ASSERT_TRUE(WaitForWindows(desktop_, kTitle, 1, 90));
  ASSERT_EQ(kill(valnor, SIGTERM), 0);
  const RunResult run = WaitForEnd(contents, valnor, 30);
  EXPECT_EQ(run.exitStatus, 143) << run.out;
  EXPECT_TRUE(WaitForWindows(desktop_, kTitle, 0, 10)) << "the program's window outlived the quit";
  const auto start = std::chrono::steady_clock::now();
  while (!LeftOf(contents).empty() && SecondsSince(start) < 20) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  EXPECT_TRUE(LeftOf(contents).empty()) << "a process of the run is left";
  EXPECT_EQ(ReadFile(contents + "/.AlreadyRunningPID"), "Not Running\n");
}

TEST_F(RealDesktop, TwoBundlesAtOnceOnOneDesktop) {
  const std::string left = MakeBundle("Left Sample", "8");
  const std::string right = MakeBundle("Right Sample", "8");
  ASSERT_FALSE(left.empty() || right.empty());
  fs::remove(ReportOf(left));
  fs::remove(ReportOf(right));
  const pid_t first = Open(left, RunFrom(true));
  const pid_t second = Open(right, RunFrom(true));
  EXPECT_TRUE(WaitForWindows(desktop_, kTitle, 2, 90)) << "both windows should be on the desktop at once";
  EXPECT_EQ(WaitForEnd(left, first, 90).exitStatus, 0);
  EXPECT_EQ(WaitForEnd(right, second, 90).exitStatus, 0);
  const auto leftReport = ReadReport(ReportOf(left));
  const auto rightReport = ReadReport(ReportOf(right));
  ASSERT_TRUE(leftReport.count("DISPLAY") && rightReport.count("DISPLAY"));
  EXPECT_NE(leftReport.at("DISPLAY"), rightReport.at("DISPLAY"));
  ExpectCleanEnd(left);
  ExpectCleanEnd(right);
}

// During a run, on the desktop and without one: a native client passes descriptors through the
// bundle's display, and the user nobody reaches neither that display nor the server behind it.
TEST_F(RealDesktop, ANativeClientPassesDescriptorsAndNobodyIsRefused) {
  const std::string contents = MakeBundle("Guarded Sample", "300");
  ASSERT_FALSE(contents.empty());
  for (const bool withDesktop : {true, false}) {
    SCOPED_TRACE(withDesktop ? "on the desktop" : "without a desktop");
    fs::remove(ReportOf(contents));
    const pid_t valnor = Open(contents, RunFrom(withDesktop));
    ASSERT_TRUE(WaitForReport(ReportOf(contents), 90));
    const std::string display = ReadReport(ReportOf(contents)).at("DISPLAY");
    const RunResult shm = RunClient(QuoteForShell(TestClient()) + " shm", {{"DISPLAY", display}});
    EXPECT_EQ(shm.exitStatus, 0) << shm.out << shm.err;
    const RunResult nobody = RunClient("xdpyinfo -display " + display, {}, true);
    EXPECT_NE(nobody.exitStatus, 0) << "nobody reached " << display << ":\n" << nobody.out;
    if (withDesktop) {
      const RunResult desktop = RunClient("xdpyinfo -display " + desktop_.display, {}, true);
      EXPECT_NE(desktop.exitStatus, 0) << "nobody reached the desktop";
    } else {
      pid_t inner = 0;
      const int innerDisplay = InnerDisplayFromLog(ReadFile(contents + "/Resources/Logs/LastX11.log"), &inner);
      ASSERT_GT(innerDisplay, 0) << ReadFile(contents + "/Resources/Logs/LastX11.log");
      const RunResult behind = RunClient("xdpyinfo -display :" + std::to_string(innerDisplay), {}, true);
      EXPECT_NE(behind.exitStatus, 0) << "nobody reached the hidden server behind " << display;
    }
    kill(valnor, SIGTERM);
    EXPECT_EQ(WaitForEnd(contents, valnor, 30).exitStatus, 143);
    EXPECT_TRUE(WaitForBundleServersToEnd(contents, 20));
  }
}

// The mode is chosen at each start, so where the bundle was made does not matter.
TEST_F(RealDesktop, ABundleMadeWithADisplayRunsWithoutOneAndTheOtherWayRound) {
  const struct {
    const char* name;
    bool madeOnDesktop;
    bool openedOnDesktop;
  } cases[] = {{"Made On Desktop", true, false}, {"Made Without Desktop", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string saved = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    if (c.madeOnDesktop) {
      setenv("DISPLAY", desktop_.display.c_str(), 1);
      setenv("XAUTHORITY", desktop_.xauthority.c_str(), 1);
    } else {
      unsetenv("DISPLAY");
    }
    const std::string contents = MakeBundle(c.name, "4");
    unsetenv("XAUTHORITY");
    if (saved.empty()) {
      unsetenv("DISPLAY");
    } else {
      setenv("DISPLAY", saved.c_str(), 1);
    }
    ASSERT_FALSE(contents.empty());
    fs::remove(ReportOf(contents));
    const pid_t valnor = Open(contents, RunFrom(c.openedOnDesktop));
    if (c.openedOnDesktop) {
      EXPECT_TRUE(WaitForWindows(desktop_, kTitle, 1, 90));
    }
    EXPECT_EQ(WaitForEnd(contents, valnor, 90).exitStatus, 0);
    const auto report = ReadReport(ReportOf(contents));
    EXPECT_EQ(report.count("window") ? report.at("window") : "", "shown and closed");
    // Without a desktop the bundle's own hidden server has the default screen.
    EXPECT_EQ(report.count("screen") ? report.at("screen") : "", c.openedOnDesktop ? "1280x800" : "1920x1080");
    const std::string log = ReadFile(contents + "/Resources/Logs/LastX11.log");
    EXPECT_NE(log.find(c.openedOnDesktop ? "serves the desktop display" : "serves a hidden 1920x1080x24 screen of Xvfb"),
              std::string::npos)
        << log;
    ExpectCleanEnd(contents);
  }
}

// A Wayland desktop's XWayland is a desktop display like any other: Debian's Weston, headless,
// with XWayland.
TEST_F(RealDesktop, AWaylandDesktopShowsTheWindowThroughItsXwayland) {
  if (FindProgramOnPath("weston").empty() || FindProgramOnPath("Xwayland").empty()) {
    GTEST_SKIP() << "skipped: weston or Xwayland is not installed (scripts/install-deps real)";
  }
  const std::string runtime = folder_ + "/wayland-runtime";
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
  RunOptions options;
  options.env["XDG_RUNTIME_DIR"] = runtime;
  options.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY"};
  options.args = {"--backend=headless-backend.so", "--xwayland", "--socket=quillon-test", "--idle-time=0",
                  "--width=1200", "--height=704"};
  options.limitSeconds = 600;
  const std::string log = folder_ + "/weston.log";
  const pid_t weston = StartProgram(FindProgramOnPath("weston"), "weston", options, log, log);
  // Weston says which X display its XWayland listens on.
  std::string xwayland;
  const auto start = std::chrono::steady_clock::now();
  while (xwayland.empty() && SecondsSince(start) < 30) {
    const std::string text = ReadFile(log);
    const std::string::size_type at = text.find("xserver listening on display ");
    if (at != std::string::npos) xwayland = SplitLines(text.substr(at + 29)).front();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_FALSE(xwayland.empty()) << ReadFile(log);

  const std::string contents = MakeBundle("Wayland Sample", "6");
  ASSERT_FALSE(contents.empty());
  fs::remove(ReportOf(contents));
  RunOptions run = RealLauncherRunOptions();
  run.env["DISPLAY"] = xwayland;
  run.env["WAYLAND_DISPLAY"] = "quillon-test";
  run.env["XDG_RUNTIME_DIR"] = runtime;
  run.unsetEnv = {"XAUTHORITY", "QUILLON_X11_MODE"};
  const pid_t valnor = Open(contents, run);
  bool shown = false;
  const auto waiting = std::chrono::steady_clock::now();
  while (!shown && SecondsSince(waiting) < 90) {
    shown = RunClient("xdotool search --name " + QuoteForShell(std::string("^") + kTitle + "$"),
                      {{"DISPLAY", xwayland}})
                .exitStatus == 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  EXPECT_TRUE(shown) << "no window on XWayland " << xwayland;
  EXPECT_EQ(WaitForEnd(contents, valnor, 90).exitStatus, 0);
  // The program sees the screen XWayland gives its X clients (a width that is a multiple of 8:
  // XWayland's RandR output, which Wine reads, rounds other widths down).
  const RunResult info = RunClient("xdpyinfo | sed -n 's/^ *dimensions: *\\([0-9]*x[0-9]*\\) pixels.*/\\1/p'",
                                   {{"DISPLAY", xwayland}});
  const auto report = ReadReport(ReportOf(contents));
  EXPECT_EQ(report.count("screen") ? report.at("screen") : "", SplitLines(info.out).empty() ? "?" : SplitLines(info.out).front());
  EXPECT_NE(ReadFile(contents + "/Resources/Logs/LastX11.log").find("serves the desktop display " + xwayland),
            std::string::npos);
  ExpectCleanEnd(contents);
  kill(weston, SIGTERM);
  WaitProgram(weston, 20, log, log);
}

}  // namespace
