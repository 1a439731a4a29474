/*
 * Measures, on a private Xvfb display that requires an MIT cookie, how long a bundle's launcher
 * takes to get the sample program's first window mapped against running wine directly, and how
 * x11perf rates through QVX11Server's relay compare with the desktop directly. Both entry points
 * first check for the tools they need and then start the desktop with StartDesktop. Everything
 * runs through shell commands, and the Xvfb and server pids they start are stopped with
 * StopProcess before a measured result is returned. MeasureFirstWindow builds the sample bundle,
 * warms up, then rotates three kinds of run, each after WaitForWineToSettle, and reports medians.
 * When a step cannot go on, the figure comes back with a skipped reason instead of numbers.
 */
#include "bench/desktop_run.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <thread>

#include "bench/measure.h"
#include "bundle/shell.h"
#include "bundle/text_file.h"
#include "display/display_choice.h"
#include "display/x11_ready.h"
#include "platform/programs.h"

namespace fs = std::filesystem;

namespace {

// kTitle must equal the sample's window title exactly, because WindowShows matches it with the
// anchored pattern '^...$'. kSampleName names the bundle and its folder under Program Files.
constexpr char kTitle[] = "Quillon sample";
constexpr char kSampleName[] = "BenchDesktop";

// Steady-clock seconds as a double. Only differences are ever used, so the epoch does not matter.
double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A desktop of the benchmark's own: an Xvfb that demands its cookie.
struct Desktop {
  // Display name such as ":7300".
  std::string display;
  // Path of the cookie file that the server and every client use.
  std::string xauthority;
  // Taken from the shell's $!. It is 0 when the pid file could not be read, which StopProcess
  // treats as nothing to stop.
  pid_t pid = 0;
};

// Returns the first display number from first on that no server holds.
int FreeDisplayFrom(int first) {
  // Scans 200 numbers, e.g. first 7300 checks :7300 through :7499. Returns -1 when all of them are
  // taken.
  for (int n = first; n < first + 200; ++n) {
    if (!IsDisplayTaken(n, "/tmp")) return n;
  }
  return -1;
}

// Starts the desktop with its cookie in folder; returns why it could not, or "".
std::string StartDesktop(const std::string& folder, Desktop* desktop) {
  const int number = FreeDisplayFrom(7300);
  if (number < 0) return "no free display for the desktop";
  desktop->display = ":" + std::to_string(number);
  desktop->xauthority = folder + "/desktop.xauth";
  // The old cookie file is removed so xauth writes a fresh file instead of adding to a previous
  // run's entries.
  fs::remove(desktop->xauthority);
  // The cookie is 16 bytes from /dev/urandom written as hex. If xauth fails, no Xvfb is started.
  if (RunShellCommand("xauth -q -f " + QuoteForShell(desktop->xauthority) + " add " + desktop->display +
                      " MIT-MAGIC-COOKIE-1 $(od -An -N16 -tx1 /dev/urandom | tr -d ' \\n') 2>/dev/null") != 0) {
    return "xauth could not write the desktop's cookie";
  }
  const std::string pidFile = folder + "/desktop.pid";
  // The shell backgrounds Xvfb and writes its pid through $!. -auth makes clients present the
  // cookie, and -nolisten tcp leaves only the local socket. The command's status is not checked;
  // the probe below decides whether the server is ready.
  RunShellCommand("Xvfb " + desktop->display + " -auth " + QuoteForShell(desktop->xauthority) +
                  " -nolisten tcp -noreset -screen 0 1280x800x24 > " + QuoteForShell(folder + "/desktop.log") +
                  " 2>&1 & echo $! > " + QuoteForShell(pidFile));
  desktop->pid = static_cast<pid_t>(std::atoi(ReadFirstLine(pidFile).c_str()));
  const std::string probe = "XAUTHORITY=" + QuoteForShell(desktop->xauthority) + " xdpyinfo -display " +
                            desktop->display + " > /dev/null 2>&1";
  // Up to 200 probes 50 ms apart, about 10 s plus the probes' own time. Success means the server
  // accepted a client that used the cookie.
  for (int tries = 0; tries < 200; ++tries) {
    if (RunShellCommand(probe) == 0) return "";
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // The pid may already be set here, so the caller still calls StopProcess.
  return "the desktop's Xvfb did not answer";
}

// Sends SIGTERM, then checks with signal 0 up to 100 times, 20 ms apart (about 2 s). waitpid with
// WNOHANG reaps the process if it is this process's child, since an unreaped child would keep
// answering kill(pid, 0). No SIGKILL follows if the process outlives the checks.
void StopProcess(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  for (int tries = 0; tries < 100 && kill(pid, 0) == 0; ++tries) {
    waitpid(pid, nullptr, WNOHANG);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Returns true once a window named kTitle is mapped on the desktop.
bool WindowShows(const Desktop& desktop) {
  // Relies on xdotool search exiting 0 only when a visible window matched the title.
  return RunShellCommand("DISPLAY=" + desktop.display + " XAUTHORITY=" + QuoteForShell(desktop.xauthority) +
                         " xdotool search --onlyvisible --name '^" + kTitle + "$' > /dev/null 2>&1") == 0;
}

// Starts program and returns the seconds until its first window is mapped (0 when none is
// within a minute); then waits for the run to end.
double SecondsToFirstWindow(const std::string& program, const std::vector<std::string>& argv,
                            const std::map<std::string, std::string>& env, const Desktop& desktop) {
  // The clock starts once StartMeasured returns. The loop polls every 5 ms plus one xdotool run,
  // so the resolution is roughly one xdotool call, and it gives up after 60 s.
  const StartedRun run = StartMeasured(program, argv, env);
  const double start = Now();
  double shown = 0;
  while (Now() - start < 60) {
    if (WindowShows(desktop)) {
      shown = Now() - start;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  RunCost cost;
  // The blocking form of FinishMeasured, so the next run never overlaps this one. The cost it
  // fills is not used.
  FinishMeasured(run, true, &cost);
  return shown;
}

// Returns once no Wine server of the prefix is left, so every run starts Wine from cold.
void WaitForWineToSettle(const std::string& prefix) {
  // wineserver -w blocks until the prefix's server has exited.
  RunShellCommand("WINEPREFIX=" + QuoteForShell(prefix) + " wineserver -w > /dev/null 2>&1");
}

std::string MissingForDesktopRuns() {
  // Checks the tools in this order and reports only the first one missing.
  for (const char* program : {"wine", "wineserver", "Xvfb", "xauth", "xdpyinfo", "xdotool"}) {
    if (FindProgramOnPath(program).empty()) return std::string(program) + " is not installed";
  }
  // QUILLON_SAMPLE is fixed at build time and is empty when the sample was not built.
  if (std::string(QUILLON_SAMPLE).empty() || !fs::exists(QUILLON_SAMPLE)) {
    return "the sample program is not built (x86_64-w64-mingw32-gcc missing)";
  }
  if (!fs::exists(QUILLON_BUNDLE_TOOL)) return "the bundle tool tools/quillon-bundle is missing";
  return "";
}

// Returns the best rate x11perf prints for test on display ("" XAUTHORITY: none); 0 when none.
double X11perfRate(const std::string& display, const std::string& xauthority, const std::string& test,
                   const std::string& scratch) {
  // Both repeats print a rate line. The optional cookie keeps the relay display usable without
  // one, since an empty xauthority points XAUTHORITY at a path that does not exist. timeout caps a
  // hung x11perf at 120 s.
  const std::string out = scratch + "/x11perf.out";
  RunShellCommand("XAUTHORITY=" + QuoteForShell(xauthority.empty() ? "/nonexistent" : xauthority) +
                  " timeout 120 x11perf -display " + display + " -repeat 2 -time 2 -" + test + " > " +
                  QuoteForShell(out) + " 2>&1");
  double best = 0;
  for (const std::string& line : ReadLines(out)) {
    const std::string::size_type open = line.find('(');
    const std::string::size_type rate = line.find("/sec)");
    // Each line with "(" before "/sec)" yields the number between them, e.g. "(  12345.0/sec)"
    // gives 12345. Taking the largest keeps the better repeat, and a line that is not a number
    // parses as 0 and changes nothing.
    if (open == std::string::npos || rate == std::string::npos || rate < open) continue;
    best = std::max(best, std::atof(line.substr(open + 1, rate - open - 1).c_str()));
  }
  return best;
}

}  // namespace

FirstWindowFigure MeasureFirstWindow(int runs, const std::string& workFolder) {
  FirstWindowFigure figure;
  figure.skipped = MissingForDesktopRuns();
  if (!figure.skipped.empty()) return figure;
  std::error_code error;
  // Errors are held in error and not checked; a folder that cannot be made shows up later as the
  // bundle tool or Xvfb failing.
  const std::string folder = workFolder + "/desktop";
  fs::create_directories(folder, error);
  const std::string log = folder + "/quillon-bundle.log";
  // The bundle in auto mode, from the seed prefix that the real run made.
  const std::string seedPrefix = workFolder + "/BenchSeed.app/Contents/SharedSupport/Ambergate/support/default";
  const std::string made = std::string("--program ") + QuoteForShell(QUILLON_SAMPLE) + " --name " + kSampleName +
                           " --dest " + QuoteForShell(workFolder) + " --x11 auto --quick --flags '--seconds 1'" +
                           (fs::exists(seedPrefix + "/drive_c") ? " --link-prefix --prefix-from " + QuoteForShell(seedPrefix) : "") +
                           " --force";
  // The bundle tool's output goes to a log in the desktop folder, and the skip reason names that
  // log.
  if (RunShellCommand(QuoteForShell(QUILLON_BUNDLE_TOOL) + " " + made + " > " + QuoteForShell(log) + " 2>&1") != 0) {
    figure.skipped = "the bundle tool could not build the sample bundle (see " + log + ")";
    return figure;
  }
  Desktop desktop;
  // The desktop starts only after the bundle is built, so a failed build leaves no Xvfb to stop.
  figure.skipped = StartDesktop(folder, &desktop);
  if (!figure.skipped.empty()) {
    StopProcess(desktop.pid);
    return figure;
  }
  const std::string contents = workFolder + "/" + kSampleName + ".app/Contents";
  const std::string prefix = contents + "/SharedSupport/Ambergate/support/default";
  const std::string programFolder = prefix + "/drive_c/Program Files/" + kSampleName;
  const std::string exe = programFolder + "/" + fs::path(QUILLON_SAMPLE).filename().string();
  const std::string valnor = contents + "/MacOS/Valnor";
  // Every kind of run shares this display and cookie. The by-hand environments add WINEPREFIX set
  // to the bundle's own prefix, so all three start the same installed program.
  const std::map<std::string, std::string> env = {{"DISPLAY", desktop.display},
                                                  {"XAUTHORITY", desktop.xauthority},
                                                  {"WAYLAND_DISPLAY", ""},
                                                  {"QUILLON_X11_MODE", ""},
                                                  {"QUILLON_WAIT_SECONDS", "60"}};
  std::map<std::string, std::string> byHandEnv = env;
  byHandEnv["WINEPREFIX"] = prefix;
  byHandEnv["WINEDEBUG"] = "";
  byHandEnv["WINEDLLOVERRIDES"] = "";
  // The engine adapter's own settings for Wine (companions/linux/wine).
  std::map<std::string, std::string> sameEnv = byHandEnv;
  sameEnv["WINEDEBUG"] = "fixme-all";
  sameEnv["WINEDLLOVERRIDES"] = "mscoree,mshtml=;winemenubuilder.exe=d";

  // Each run starts with Wine settled; "wine program.exe" is started from the program's folder,
  // as a user in a terminal would.
  // 0: the bundle's Valnor; 1: wine by hand; 2: wine by hand with the adapter's settings.
  auto timedRun = [&](int which) {
    WaitForWineToSettle(prefix);
    // sh -c receives the program folder as $0 and the exe as $1, changes into the folder, and
    // execs wine, so the timed process becomes wine itself. --seconds 1 matches the flags the
    // bundle was built with.
    const std::vector<std::string> byHand = {"sh", "-c", "cd \"$0\" && exec wine \"$1\" --seconds 1", programFolder, exe};
    const double seconds = which == 0   ? SecondsToFirstWindow(valnor, {valnor}, env, desktop)
                           : which == 1 ? SecondsToFirstWindow("/bin/sh", byHand, byHandEnv, desktop)
                                        : SecondsToFirstWindow("/bin/sh", byHand, sameEnv, desktop);
    // A run with no window within a minute counts as failed, and its 0 is still pushed into times.
    if (seconds <= 0) ++figure.failedRuns;
    return seconds;
  };
  // One warm-up run of each kind. Any failures there are cleared at the next line.
  for (int which = 0; which < 3; ++which) timedRun(which);  // warm the page cache and the prefix
  figure.failedRuns = 0;
  std::vector<double> times[3], ratios, sameRatios;
  for (int i = 0; i < runs; ++i) {
    // Rotate the order so that no kind always runs first after a settle.
    double seconds[3];
    for (int step = 0; step < 3; ++step) {
      // The order rotates each round: round 0 runs kinds 0,1,2; round 1 runs 1,2,0; round 2 runs
      // 2,0,1.
      const int which = (i + step) % 3;
      seconds[which] = timedRun(which);
      times[which].push_back(seconds[which]);
    }
    // Ratios pair runs from the same round. A failed by-hand run adds no ratio, while a failed
    // bundle run adds a ratio of 0.
    if (seconds[1] > 0) ratios.push_back(seconds[0] / seconds[1]);
    if (seconds[2] > 0) sameRatios.push_back(seconds[0] / seconds[2]);
  }
  // Waits for Wine to exit before stopping the desktop it draws on.
  WaitForWineToSettle(prefix);
  StopProcess(desktop.pid);
  figure.runs = runs;
  figure.bundleSeconds = Median(times[0]);
  figure.byHandSeconds = Median(times[1]);
  figure.sameEnvSeconds = Median(times[2]);
  figure.ratio = Median(ratios);
  figure.sameEnvRatio = Median(sameRatios);
  return figure;
}

RelayFigure MeasureRelayThroughput(const std::string& workFolder) {
  RelayFigure figure;
  // Checks all four tools and keeps the last missing one as the reason.
  for (const char* program : {"Xvfb", "xauth", "xdpyinfo", "x11perf"}) {
    if (FindProgramOnPath(program).empty()) figure.skipped = std::string(program) + " is not installed";
  }
  if (!figure.skipped.empty()) return figure;
  std::error_code error;
  const std::string folder = workFolder + "/relay";
  fs::create_directories(folder, error);
  Desktop desktop;
  figure.skipped = StartDesktop(folder, &desktop);
  if (!figure.skipped.empty()) {
    StopProcess(desktop.pid);
    return figure;
  }
  // QVX11Server in desktop mode on a display of its own, as a bundle's run starts it.
  const int number = FreeDisplayFrom(7500);
  const std::string display = ":" + std::to_string(number);
  const std::string pidFile = folder + "/server.pid";
  // The server starts from folder so that server.log lands there. Its DISPLAY and cookie point at
  // the desktop, and it serves its own display in desktop mode.
  RunShellCommand("cd " + QuoteForShell(folder) + " && DISPLAY=" + desktop.display + " XAUTHORITY=" +
                  QuoteForShell(desktop.xauthority) + " QUILLON_X11_MODE=desktop " + QuoteForShell(QUILLON_X11_SERVER) +
                  " " + display + " > server.log 2>&1 & echo $! > " + QuoteForShell(pidFile));
  const pid_t server = static_cast<pid_t>(std::atoi(ReadFirstLine(pidFile).c_str()));
  bool ready = false;
  // Up to 400 checks 25 ms apart, about 10 s, until the server's socket answers.
  for (int tries = 0; tries < 400 && !ready; ++tries) {
    ready = DoesSocketAnswer(X11SocketPath(display));
    if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  if (!ready) {
    figure.skipped = "QVX11Server did not serve " + display + " (see " + folder + "/server.log)";
  } else {
    const struct {
      const char* test;
      const char* what;
      bool drawing;
    } tests[] = {
        {"shmput500", "500x500 images through shared memory, as Wine draws", true},
        {"rect10", "many small requests: 10x10 rectangles", true},
        {"prop", "round trips: GetProperty", true},
        {"putimage500", "1 MB images through the socket to the server", false},
        {"getimage500", "1 MB images through the socket from the server", false},
    };
    for (const auto& test : tests) {
      // Each test runs once on the desktop with its cookie (direct rate) and once on the relay's
      // display without one (relay rate), in the order of RelayTest's fields.
      figure.tests.push_back({test.test, test.what, test.drawing,
                              X11perfRate(desktop.display, desktop.xauthority, test.test, folder),
                              X11perfRate(display, "", test.test, folder)});
    }
  }
  // Both are stopped even when the server never answered. A server pid of 0 from an unreadable pid
  // file is skipped.
  StopProcess(server);
  StopProcess(desktop.pid);
  return figure;
}
