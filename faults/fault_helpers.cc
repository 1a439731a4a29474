/*
 * Helpers for the fault tests: they start a launcher under a plan, time a run, seed a bundle with
 * control files, aim a launch plan at a bundle with a wait bound, and give a bundle's files to the
 * nobody user. StartBystander runs an unrelated sleep in its own process group, which tests check
 * with IsAlive and stop with EndBystander.
 */
#include "faults/fault_helpers.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "platform/process_state.h"

namespace fs = std::filesystem;

pid_t StartLauncher(const LaunchPlan& plan, const std::string& outFile,
                    const std::string& errFile) {
  return StartProgram(plan.program, plan.argv0, plan.options, outFile, errFile);
}

TimedRun RunTimed(const LaunchPlan& plan, const std::string& scratchFolder, double limitSeconds) {
  const std::string out = scratchFolder + "/run.out", err = scratchFolder + "/run.err";
  auto start = std::chrono::steady_clock::now();
  pid_t pid = StartLauncher(plan, out, err);
  TimedRun run;
  run.result = WaitProgram(pid, limitSeconds, out, err);
  // The time covers both the launcher's start and the wait, and it uses the steady clock so that
  // changes to the wall clock cannot skew it.
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The output files are unlinked only after the wait returns.
  unlink(out.c_str());
  unlink(err.c_str());
  return run;
}

TestBundle MakeFaultBundle(const TestBundleOptions& options) {
  TestBundle bundle = MakeTestBundle(options);
  WriteFile(bundle.control + "/zenity.choice", "/Users/u/setup.exe\n");
  WriteFile(bundle.control + "/wineserver.seconds", "1");
  return bundle;
}

LaunchPlan PlanFor(const TestBundle& bundle, const std::string& program, double waitSeconds) {
  LaunchPlan plan;
  plan.program = InstallLauncher(bundle, program);
  plan.argv0 = plan.program;
  plan.options = LauncherRunOptions(bundle);
  plan.options.env["QUILLON_WAIT_SECONDS"] = std::to_string(waitSeconds);
  plan.options.workingFolder = bundle.root;
  return plan;
}

std::vector<std::string> FindNamed(const std::string& folder, const std::string& name) {
  std::vector<std::string> found;
  std::error_code error;
  // The iterator lists only entries below folder, so folder itself is checked here.
  if (fs::path(folder).filename() == name) found.push_back(folder);
  // With an error_code, a missing or unreadable folder ends the walk instead of throwing.
  for (auto it = fs::recursive_directory_iterator(folder, error);
       it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (it->path().filename() == name) found.push_back(it->path().string());
  }
  return found;
}

void HandBundleToNobody(const TestBundle& bundle) {
  // The root is only opened to others, not given away; its entries below are.
  chmod(bundle.root.c_str(), 0755);
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(bundle.root, error);
       it != fs::recursive_directory_iterator(); it.increment(error)) {
    // lchown changes a link itself, never its target.
    lchown(it->path().c_str(), kNobodyUid, kNobodyGid);
  }
}

void ScriptPidof(const TestBundle& bundle, const std::string& script) {
  WriteFile(bundle.control + "/pidof.sh", script);
}

pid_t StartBystander() {
  pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    if (chdir("/") != 0) _exit(126);
    execl("/bin/sleep", "sleep", "600", static_cast<char*>(nullptr));
    _exit(127);
  }
  // Parent and child both set the group, so it exists before the pid is returned, whichever runs
  // first.
  setpgid(pid, pid);
  return pid;
}

bool IsAlive(pid_t pid) { return pid > 0 && IsProcessRunning(pid); }

void EndBystander(pid_t pid) {
  if (pid <= 0) return;
  kill(-pid, SIGKILL);
  kill(pid, SIGKILL);
  // Reaps the child so that no zombie is left behind.
  waitpid(pid, nullptr, 0);
}
