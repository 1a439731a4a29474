// End-to-end: Windows programs that cannot start or crash, run through Valnor under Debian's
// Wine and Xvfb in both modes, end within a bound with one message that tells the right fact;
// a program that ends normally gets none; and nothing of the bundle's prefix outlives a run or
// a quit.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/real_env.h"
#include "platform/process_state.h"
#include "tests/fixture.h"

namespace fs = std::filesystem;

namespace {

bool StartsWith(const std::string& text, const std::string& head) {
  return text.compare(0, head.size(), head) == 0;
}

// Returns "pid command" for every live process whose working folder or WINEPREFIX lies inside
// contents, as the product's own process checks tell a bundle's processes.
std::vector<std::string> BundlePrefixProcesses(const std::string& contents) {
  std::vector<std::string> found;
  DIR* proc = opendir("/proc");
  if (!proc) return found;
  while (dirent* entry = readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (pid <= 0 || pid == getpid() || IsZombieProcess(pid)) continue;
    bool known = false;
    const std::string prefix = ProcessEnvironmentValue(pid, "WINEPREFIX", &known);
    if (StartsWith(ProcessWorkingFolder(pid), contents + "/") || StartsWith(prefix, contents + "/")) {
      std::string name = ReadFile("/proc/" + std::to_string(pid) + "/comm");
      if (!name.empty() && name.back() == '\n') name.pop_back();
      found.push_back(std::to_string(pid) + " " + name);
    }
  }
  closedir(proc);
  return found;
}

// Waits up to seconds until no process of the bundle's prefix is left; returns those left.
std::vector<std::string> WaitForNoPrefixProcess(const std::string& contents, double seconds) {
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::string> left = BundlePrefixProcesses(contents);
  while (!left.empty() &&
         std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds) {
    usleep(200000);
    left = BundlePrefixProcesses(contents);
  }
  return left;
}

// Kills what is left of the bundle's prefix after a failed expectation, so that no Wine process
// outlives the test (they inherit its descriptors, the real-Wine lock among them).
void KillPrefixProcesses(const std::string& contents) {
  for (const std::string& process : BundlePrefixProcesses(contents)) {
    kill(static_cast<pid_t>(std::atoi(process.c_str())), SIGKILL);
  }
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Returns the lines of text that begin with head.
std::vector<std::string> LinesBeginningWith(const std::string& text, const std::string& head) {
  std::vector<std::string> found;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (StartsWith(line, head)) found.push_back(line);
  }
  return found;
}

#define SKIP_WITHOUT_FAILING_PROGRAMS()                                                          \
  do {                                                                                           \
    SKIP_WITHOUT_REAL_RUNS();                                                                    \
    if (std::string(QUILLON_FAILING_PROGRAMS).empty()) {                                         \
      GTEST_SKIP() << "skipped: the failing programs were not built (x86_64-w64-mingw32-gcc missing)"; \
    }                                                                                            \
  } while (false)

}  // namespace

TEST(RealProgramEnd, ProgramsThatCannotStartOrCrashAreToldOnceAndNothingIsLeft) {
  SKIP_WITHOUT_FAILING_PROGRAMS();
  const std::string contents = BuildSampleBundle("Program End", {"--install-dir", "/Program Files/Sample"});
  ASSERT_FALSE(contents.empty());
  const std::string folder =
      contents + "/SharedSupport/Ambergate/support/default/drive_c/Program Files/Sample";
  for (const char* name : {"missing_dll.exe", "null_write.exe", "err_exit3.exe"}) {
    fs::copy_file(std::string(QUILLON_FAILING_PROGRAMS) + "/" + name, folder + "/" + name,
                  fs::copy_options::overwrite_existing);
  }
  WriteFile(folder + "/no_program.exe", "This is no Windows program.\n");
  const struct {
    const char* file;
    const char* fact;  // "" for no message
  } cases[] = {
      {"missing_dll.exe", "could not start: missing_dll.exe needs the DLL quillon_absent.dll, which the wrapper's Wine prefix does not have."},
      {"null_write.exe", "crashed, so the Wrapper has ended. The log says: \"wine: Unhandled page fault on write access to 0000000000000000"},
      {"no_program.exe", "could not start. The log says: \"ShellExecuteEx failed: File not found.\""},
      {"err_exit3.exe", ""},
  };
  for (const char* mode : {"--quick", "--background"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.file) + " " + mode);
      const std::string program = std::string("/Program Files/Sample/") + c.file;
      std::string output;
      ASSERT_EQ(RunBundleTool({"set-program", fs::path(contents).parent_path().string(), program, mode}, &output), 0)
          << output;
      const std::string valnor = contents + "/MacOS/Valnor";
      const auto start = std::chrono::steady_clock::now();
      RunResult result = RunProgram(valnor, valnor, RealLauncherRunOptions());
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      EXPECT_EQ(result.exitStatus, 0) << result.err;
      EXPECT_FALSE(result.timedOut);
      EXPECT_LT(seconds, 60) << "the run did not end within its bound";
      const std::string log = ReadFile(contents + "/Resources/Logs/LastWine.log");
      const std::vector<std::string> told = LinesBeginningWith(result.err, "Whoops!");
      if (*c.fact == '\0') {
        EXPECT_TRUE(told.empty()) << result.err;
        EXPECT_NE(log.find("work done: 499500"), std::string::npos) << log;
      } else {
        ASSERT_EQ(told.size(), 1u) << result.err << "\n" << log;
        EXPECT_TRUE(StartsWith(told[0], "Whoops! The Windows program " + program + " ")) << told[0];
        EXPECT_NE(told[0].find(c.fact), std::string::npos) << told[0] << "\n" << log;
        EXPECT_NE(told[0].find(contents + "/Resources/Logs/LastWine.log"), std::string::npos) << told[0];
      }
      EXPECT_EQ(ReadFile(contents + "/.AlreadyRunningPID"), "Not Running\n");
      // Wine's server and its services end a few seconds after the last program.
      EXPECT_EQ(Joined(WaitForNoPrefixProcess(contents, 30)), "") << "left running";
      KillPrefixProcesses(contents);
      // The launcher picks its display from the clock's second; the next run starts in another.
      sleep(2);
    }
  }
}

// A quit in background mode ends Wine's side too: its server's clients (services, winedevice,
// the program) do not outlive the quit by more than Wine's few seconds.
TEST(RealProgramEnd, AQuitInBackgroundModeLeavesNoProcessOfThePrefix) {
  SKIP_WITHOUT_FAILING_PROGRAMS();
  const std::string contents = BuildSampleBundle(
      "Quit Sample", {"--install-dir", "/Program Files/Sample", "--flags", "--seconds 60 quit", "--background"});
  ASSERT_FALSE(contents.empty());
  const std::string report =
      contents + "/SharedSupport/Ambergate/support/default/drive_c/Program Files/Sample/sample-received.txt";
  fs::remove(report);
  const std::string valnor = contents + "/MacOS/Valnor";
  const std::string out = WorkFolder() + "/quit.out", err = WorkFolder() + "/quit.err";
  const pid_t launcher = StartProgram(valnor, valnor, RealLauncherRunOptions(), out, err);
  ASSERT_TRUE(WaitForReport(report, 90)) << ReadFile(err);
  sleep(2);
  ASSERT_EQ(kill(launcher, SIGTERM), 0);
  RunResult result = WaitProgram(launcher, 60, out, err);
  EXPECT_EQ(result.exitStatus, 128 + SIGTERM) << result.err;
  EXPECT_TRUE(LinesBeginningWith(result.err, "Whoops!").empty()) << result.err;
  EXPECT_EQ(Joined(WaitForNoPrefixProcess(contents, 10)), "") << "left running after the quit";
  KillPrefixProcesses(contents);
  EXPECT_EQ(ReadFile(contents + "/.AlreadyRunningPID"), "Not Running\n");
}
