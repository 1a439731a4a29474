/*
 * Supports the end-to-end tests by checking which real tools this machine has, building bundles
 * and NSIS installers with external tools, and watching what those runs leave behind. Each command
 * goes through the shell, and its combined output is caught in a scratch file in the work folder.
 * The waits poll on the steady clock with short sleeps and return false or "" once their deadline
 * passes. A process counts as the bundle's when its working folder or WINEPREFIX lies inside the
 * bundle's Contents folder. X displays are probed and driven with xwininfo, xdotool, xwd and
 * ImageMagick's convert.
 */
#include "e2e/real_env.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "bundle/shell.h"
#include "bundle/text_file.h"
#include "platform/process_state.h"
#include "tests/fixture.h"

namespace fs = std::filesystem;

namespace {

// Uses the steady clock, so a change of the wall clock cannot shorten or stretch a wait.
double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs command with its output going to a scratch file; returns the status, fills *output.
int RunCapturing(const std::string& command, std::string* output) {
  // The process ID in the name keeps test processes that share the work folder from overwriting
  // each other's output.
  std::string file = WorkFolder() + "/.output." + std::to_string(getpid());
  // "2>&1" comes after the file redirect, so stderr lands in the same file as stdout.
  int status = RunShellCommand(command + " > " + QuoteForShell(file) + " 2>&1");
  if (output) *output = ReadFile(file);
  unlink(file.c_str());
  // A command ended by a signal gives -1 rather than an exit code.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool StartsWith(const std::string& text, const std::string& head) {
  // An empty text never matches, so a process whose folder or prefix reads as "" is never counted
  // as the bundle's.
  return !text.empty() && text.compare(0, head.size(), head) == 0;
}

}  // namespace

std::string FindExecutable(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "/usr/bin:/bin");
  for (std::string folder; std::getline(folders, folder, ':');) {
    // An empty PATH entry means the current folder, so "/usr/bin::/bin" also tries "./name".
    std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
    // access() also passes for a searchable folder, so the regular-file check keeps a folder
    // called name from matching.
    if (access(candidate.c_str(), X_OK) == 0 && fs::is_regular_file(candidate)) return candidate;
  }
  return "";
}

std::string MissingForRealRuns() {
  if (FindExecutable("wine").empty() && access("/usr/lib/wine/wine64", X_OK) != 0) {
    return "Wine is not installed (scripts/install-deps real)";
  }
  if (FindExecutable("Xvfb").empty()) return "Xvfb is not installed (scripts/install-deps real)";
  // An empty QUILLON_SAMPLE means no sample was configured, which counts as missing just like an
  // unreadable file.
  if (std::string(QUILLON_SAMPLE).empty() || access(QUILLON_SAMPLE, R_OK) != 0) {
    return "the sample Windows program was not built (x86_64-w64-mingw32-gcc missing)";
  }
  return "";
}

std::string WorkFolder() {
  // Creating the folder on every call lets any helper be the first to use it; an existing folder
  // is left as it is.
  fs::create_directories(QUILLON_E2E_WORK);
  return QUILLON_E2E_WORK;
}

std::string ArtifactFolder() {
  fs::create_directories(QUILLON_E2E_ARTIFACTS);
  return QUILLON_E2E_ARTIFACTS;
}

std::string SeedPrefix() {
  return WorkFolder() + "/Seed.app/Contents/SharedSupport/Ambergate/support/default";
}

int RunBundleTool(const std::vector<std::string>& words, std::string* output) {
  std::string command = QuoteForShell(QUILLON_BUNDLE_TOOL);
  for (const std::string& word : words) command += " " + QuoteForShell(word);
  return RunCapturing(command, output);
}

std::string BuildSampleBundle(const std::string& name, const std::vector<std::string>& words) {
  std::vector<std::string> all = {"--program", QUILLON_SAMPLE, "--name", name, "--dest",
                                  WorkFolder(), "--x11", "xvfb", "--force",
                                  "--prefix-from", SeedPrefix(), "--link-prefix"};
  // The caller's words come after the fixed ones on the tool's command line.
  all.insert(all.end(), words.begin(), words.end());
  std::string output;
  int status = RunBundleTool(all, &output);
  EXPECT_EQ(status, 0) << output;
  return status == 0 ? WorkFolder() + "/" + name + ".app/Contents" : "";
}

std::map<std::string, std::string> ReadReport(const std::string& path) {
  std::map<std::string, std::string> report;
  for (const std::string& line : ReadLines(path)) {
    // The split is at the first ": " only, so "working folder: C:\Acme Data" gives key "working
    // folder" and value "C:\Acme Data". Lines without ": " are dropped, and a repeated key keeps
    // its last value.
    std::string::size_type colon = line.find(": ");
    if (colon != std::string::npos) report[line.substr(0, colon)] = line.substr(colon + 2);
  }
  return report;
}

bool WaitForReport(const std::string& path, double seconds) {
  auto start = std::chrono::steady_clock::now();
  // The file is read again every 100 ms until a DISPLAY key appears, which the callers take as the
  // report being written.
  while (ReadReport(path).count("DISPLAY") == 0) {
    if (SecondsSince(start) > seconds) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

std::vector<pid_t> BundleProcesses(const std::string& contents, const std::string& name) {
  std::string output;
  // pidof's exit status is ignored; an empty output simply yields no IDs.
  RunCapturing(QuoteForShell(contents + "/MacOS/pidof") + " " + QuoteForShell(name), &output);
  std::vector<pid_t> pids;
  std::stringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    // atoi gives 0 for a line that is not a number, and the check below skips it.
    pid_t pid = static_cast<pid_t>(std::atoi(line.c_str()));
    if (pid <= 0) continue;
    bool known = false;
    std::string prefix = ProcessEnvironmentValue(pid, "WINEPREFIX", &known);
    // The trailing "/" keeps a sibling such as ".../ContentsOld" from matching ".../Contents".
    if (StartsWith(ProcessWorkingFolder(pid), contents + "/") || StartsWith(prefix, contents + "/")) {
      pids.push_back(pid);
    }
  }
  return pids;
}

bool WaitForBundleServersToEnd(const std::string& contents, double seconds) {
  auto start = std::chrono::steady_clock::now();
  // QVX11Server, the X server it started for a hidden or boxed run, and Wine's server.
  while (!BundleProcesses(contents, "QVX11Server").empty() || !BundleProcesses(contents, "Xvfb").empty() ||
         !BundleProcesses(contents, "Xephyr").empty() || !BundleProcesses(contents, "wineserver").empty()) {
    if (SecondsSince(start) > seconds) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return true;
}

bool WaitForWindow(const std::string& display, const std::string& title, double seconds) {
  auto start = std::chrono::steady_clock::now();
  std::string command = "xwininfo -display " + QuoteForShell(display) + " -root -tree";
  while (true) {
    std::string output;
    RunCapturing(command, &output);
    // With quotes on both sides, the window name must equal title exactly, because xwininfo prints
    // each name in quotes.
    if (output.find("\"" + title + "\"") != std::string::npos) return true;
    if (SecondsSince(start) > seconds) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
}

bool TakeScreenshot(const std::string& display, const std::string& pngFile) {
  std::string xwd = pngFile + ".xwd";
  // /usr/bin/convert by its full path: another convert may come first on PATH.
  int status = RunCapturing("xwd -root -silent -display " + QuoteForShell(display) + " > " +
                                QuoteForShell(xwd) + " && /usr/bin/convert " +
                                QuoteForShell("xwd:" + xwd) + " " + QuoteForShell("png:" + pngFile),
                            nullptr);
  unlink(xwd.c_str());
  return status == 0 && fs::exists(pngFile);
}

double SampleColourShare(const std::string& pngFile) {
  std::string output;
  // Pixels of exactly rgb(255,140,0) become white and all others black, so the mean is the share.
  // For example, a quarter of the pixels in that colour prints 0.25. Unparsable output makes atof
  // return 0.
  RunCapturing("/usr/bin/convert " + QuoteForShell(pngFile) +
                   " -alpha off -fill black +opaque 'rgb(255,140,0)' -fill white"
                   " -opaque 'rgb(255,140,0)' -format '%[fx:mean]' info:",
               &output);
  return std::atof(output.c_str());
}

std::string StartTestDisplay(int first, pid_t* pid) {
  *pid = 0;
  // Tries 20 display numbers; a first of 160 gives :160 through :179.
  for (int n = first; n < first + 20; ++n) {
    std::string display = ":" + std::to_string(n);
    // An existing socket file means another X server already holds that number.
    if (PathExists("/tmp/.X11-unix/X" + std::to_string(n))) continue;
    std::string pidFile = WorkFolder() + "/test-xvfb.pid";
    // Xvfb runs in the background, and $! writes its process ID to the file read next.
    RunShellCommand("Xvfb " + display + " > /dev/null 2>&1 & echo $! > " + QuoteForShell(pidFile));
    *pid = static_cast<pid_t>(std::atoi(ReadFile(pidFile).c_str()));
    // Up to 50 probes 100 ms apart; a server that does not answer within about 5 seconds sends the
    // loop on to the next number.
    for (int i = 0; i < 50; ++i, usleep(100000)) {
      if (RunShellCommand("xwininfo -display " + display + " -root > /dev/null 2>&1") == 0) {
        return display;
      }
    }
  }
  return "";
}

bool ChooseInFileDialog(const std::string& display, const std::string& path) {
  // Once the dialog is up, Ctrl+L opens its location field; the path is typed there and Return
  // chooses the file. Typing can lose keys on a busy machine, so while the dialog stays open
  // the field is cleared and the path typed again.
  const std::string dialog = "xdotool search --onlyvisible --name 'Please choose Windows'";
  // The script exits 1 when the dialog never shows within 60 seconds or is still open after five
  // attempts, and exits 0 as soon as it is gone. ctrl+a selects the old text, so typing again
  // replaces it.
  return RunShellCommand(
             "export DISPLAY=" + display +
             "; timeout 60 xdotool search --sync --onlyvisible --name 'Please choose Windows' > /dev/null || exit 1; "
             "for attempt in 1 2 3 4 5; do "
             "w=$(" + dialog + " | head -n 1); [ -n \"$w\" ] || exit 0; sleep 1; "
             "xdotool windowfocus --sync \"$w\"; xdotool key ctrl+l; sleep 0.5; xdotool key ctrl+a; "
             "xdotool type --delay 30 " + QuoteForShell(path) + "; sleep 0.5; xdotool key Return; "
             "sleep 3; " + dialog + " > /dev/null || exit 0; "
             "done; exit 1") == 0;
}

std::string WaitForBundleWindow(const std::string& contents, const std::string& title, double seconds) {
  auto start = std::chrono::steady_clock::now();
  while (SecondsSince(start) <= seconds) {
    for (pid_t server : BundleProcesses(contents, "QVX11Server")) {
      // The server's first argument that begins with ":" is its display.
      std::string words = ReadFile("/proc/" + std::to_string(server) + "/cmdline");
      // /proc cmdline separates arguments with NUL bytes; turning them into newlines lets
      // SplitLines yield one argument per entry.
      std::replace(words.begin(), words.end(), '\0', '\n');
      for (const std::string& word : SplitLines(words)) {
        // The size check skips a lone ":".
        if (word.size() < 2 || word[0] != ':') continue;
        std::string output;
        RunCapturing("xwininfo -display " + QuoteForShell(word) + " -root -tree", &output);
        // Only the opening quote is matched, so any window name that begins with title counts, and
        // the first matching display is returned.
        if (output.find("\"" + title) != std::string::npos) return word;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  return "";
}

bool PressReturnUntilGone(const std::string& display, const std::string& title, int tries) {
  const std::string find = "xdotool search --onlyvisible --name " + QuoteForShell(title) + " | head -n 1";
  // Stops early with status 0 once no window matches; after all tries it succeeds only if the
  // window is gone.
  return RunShellCommand("export DISPLAY=" + display + "; for attempt in $(seq " + std::to_string(tries) +
                         "); do w=$(" + find + "); [ -n \"$w\" ] || exit 0; "
                         "xdotool windowfocus --sync \"$w\"; sleep 0.5; xdotool key Return; sleep 3; "
                         "done; [ -z \"$(" + find + ")\" ]") == 0;
}

std::string MissingForInstallerRuns() {
  if (access("/usr/lib/wine/wine", X_OK) != 0) {
    return "Wine's 32-bit part (/usr/lib/wine/wine, wine32:i386) is not installed (scripts/install-deps real)";
  }
  // Only the first missing tool is named.
  for (const char* program : {"makensis", "lnkinfo", "zenity", "xdotool"}) {
    if (FindExecutable(program).empty()) {
      return std::string(program) + " is not installed (scripts/install-deps real)";
    }
  }
  if (std::string(QUILLON_SAMPLE32).empty() || access(QUILLON_SAMPLE32, R_OK) != 0) {
    return "the 32-bit sample was not built (i686-w64-mingw32-gcc missing)";
  }
  return "";
}

std::string BuildInstaller(const std::string& folder, const std::string& script,
                           const std::string& installerName) {
  fs::create_directories(folder);
  // The installer scripts' File lines take the program from "sample32.exe" in this folder.
  fs::copy_file(QUILLON_SAMPLE32, folder + "/sample32.exe", fs::copy_options::overwrite_existing);
  const std::string nsi = folder + "/" + installerName + ".nsi";
  WriteFile(nsi, script);
  std::string output;
  // makensis runs inside folder, so the relative File and OutFile paths resolve there.
  int status = RunCapturing("cd " + QuoteForShell(folder) + " && makensis -V2 " + QuoteForShell(nsi), &output);
  EXPECT_EQ(status, 0) << output;
  const std::string installer = folder + "/" + installerName;
  EXPECT_TRUE(fs::exists(installer)) << output;
  return status == 0 && fs::exists(installer) ? installer : "";
}

void ExpectCleanEnd(const std::string& contents) {
  EXPECT_NE(ReadFile(contents + "/Resources/Logs/LastWine.log").find("engine: "), std::string::npos);
  EXPECT_TRUE(PathExists(contents + "/Resources/Logs/LastX11.log"));
  EXPECT_TRUE(WaitForBundleServersToEnd(contents, 20)) << "an X server or Wine server is left";
  // The wrapper's file must read exactly "Not Running\n".
  EXPECT_EQ(ReadFile(contents + "/.AlreadyRunningPID"), "Not Running\n");
}

RunOptions RealLauncherRunOptions() {
  RunOptions options;
  options.env["QUILLON_WAIT_SECONDS"] = "60";
  options.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY"};
  // The time limit of 150 seconds stays above the 60-second wait bound set in QUILLON_WAIT_SECONDS
  // above.
  options.limitSeconds = 150;
  return options;
}
