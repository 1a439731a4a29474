// A bundle that cannot work where it lies (a read-only volume, another user's bundle, a prefix
// of another user, a Logs folder it may not write, a companion missing) says so in one message
// before anything is started or changed; and closed or broken standard streams can neither
// put a message into a file of the bundle nor cut a clean-up short.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>

#include "engine/dialogs.h"
#include "faults/fault_helpers.h"
#include "tests/launch_helpers.h"

namespace fs = std::filesystem;

namespace {

const double kBound = 1;  // QUILLON_WAIT_SECONDS

// Returns one line for every entry below folder (and folder itself): its path, type, mode,
// owner, size and modification time, and a small regular file's content; any change shows.
std::set<std::string> TreeOf(const std::string& folder) {
  std::set<std::string> lines;
  auto add = [&lines](const fs::path& path) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) return;
    std::string line = path.string() + " " + std::to_string(info.st_mode) + " " +
                       std::to_string(info.st_uid) + " " + std::to_string(info.st_size) + " " +
                       std::to_string(info.st_mtim.tv_sec) + "." +
                       std::to_string(info.st_mtim.tv_nsec);
    if (S_ISREG(info.st_mode) && info.st_size < 4096) line += " " + ReadFile(path.string());
    lines.insert(line);
  };
  add(folder);
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error);
       it != fs::recursive_directory_iterator(); it.increment(error)) {
    add(it->path());
  }
  return lines;
}

// Returns the lines that only one of the two trees holds.
std::string TreeChanges(const std::set<std::string>& before, const std::set<std::string>& after) {
  std::string changes;
  for (const std::string& line : before) {
    if (after.count(line) == 0) changes += "- " + line + "\n";
  }
  for (const std::string& line : after) {
    if (before.count(line) == 0) changes += "+ " + line + "\n";
  }
  return changes;
}

// Wraps plan so that the launcher runs in a mount namespace of its own with the bundle's
// folder mounted read-only.
void RunOnReadOnlyMount(LaunchPlan* plan, const TestBundle& bundle) {
  plan->options.args = {"-m", "/bin/sh", "-c",
                        "set -e; mount --make-rprivate /; mount --bind \"$APP\" \"$APP\"; "
                        "mount -o remount,ro,bind \"$APP\"; exec \"$1\"",
                        "sh", plan->program};
  plan->options.env["APP"] = bundle.app;
  plan->program = "/usr/bin/unshare";
  plan->argv0 = "unshare";
}

// Returns true when this machine lets a test make a read-only bind mount in a namespace.
bool CanMountReadOnly() {
  return geteuid() == 0 &&
         std::system("unshare -m /bin/sh -c 'mount --make-rprivate / && mount --bind /tmp /tmp "
                     "&& mount -o remount,ro,bind /tmp' >/dev/null 2>&1") == 0;
}

struct PlaceCase {
  const char* name;
  std::function<void(TestBundleOptions&)> shape;            // before the bundle is made
  std::function<void(const TestBundle&, LaunchPlan*)> spoil;  // after it is made and installed
  std::function<std::string(const TestBundle&)> message;    // the one message expected
};

class FaultsWhereItLies : public ::testing::Test {
 protected:
  void TearDown() override { RemoveTestBundle(bundle_); }

  void RunCase(const PlaceCase& c, const char* program) {
    SCOPED_TRACE(std::string(c.name) + " / " + program);
    TestBundleOptions options;
    if (c.shape) c.shape(options);
    bundle_ = MakeFaultBundle(options);
    LaunchPlan plan = PlanFor(bundle_, program, kBound);
    c.spoil(bundle_, &plan);
    const std::set<std::string> before = TreeOf(bundle_.app);
    TimedRun run = RunTimed(plan, bundle_.root, 60);
    const std::string message = c.message(bundle_);
    EXPECT_FALSE(run.result.timedOut);
    EXPECT_EQ(run.result.exitStatus, 0) << run.result.err;
    EXPECT_EQ(run.result.out, "");
    // One message, on standard error and in one dialog; no file dialog before it.
    EXPECT_EQ(run.result.err, message + "\n");
    EXPECT_EQ(RecordedCalls(bundle_, "zenity"), 1);
    EXPECT_EQ(RecordedArgs(bundle_, "zenity"),
              (std::vector<std::string>{"--error", "--no-markup", "--text=" + message}));
    // Nothing started, no file changed.
    for (const char* name : {"pidof", "QVX11Server", "wine", "wineserver"}) {
      EXPECT_EQ(RecordedCalls(bundle_, name), 0) << name;
    }
    EXPECT_EQ(TreeChanges(before, TreeOf(bundle_.app)), "");
    EXPECT_FALSE(PathExists(bundle_.paths.instanceFile));
    RemoveTestBundle(bundle_);
    bundle_ = TestBundle();
  }

  TestBundle bundle_;
};

// Lets nobody into the test's folders (mkdtemp made the root private) and lets the stand-ins
// record what they get.
void LetNobodyIn(const TestBundle& bundle) {
  ASSERT_EQ(chmod(bundle.root.c_str(), 0755), 0);
  ASSERT_EQ(chown(bundle.record.c_str(), kNobodyUid, kNobodyGid), 0);
}

TEST_F(FaultsWhereItLies, ReadOnlyBundle) {
  if (!CanMountReadOnly()) GTEST_SKIP() << "needs root and mount namespaces for a read-only mount";
  const PlaceCase c = {
      "read-only mount", nullptr,
      [](const TestBundle& b, LaunchPlan* plan) { RunOnReadOnlyMount(plan, b); },
      [](const TestBundle& b) { return ReadOnlyVolumeMessage(b.contents); }};
  for (const char* program : {"Valnor", "Brackenfold"}) RunCase(c, program);
}

TEST_F(FaultsWhereItLies, AnotherUsersBundleAndPrefix) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  const std::string prefixTail = "/SharedSupport/Ambergate/support/default";
  const PlaceCase cases[] = {
      // The whole bundle is root's; nobody opens it from a shared folder.
      {"another user's bundle", nullptr,
       [](const TestBundle& b, LaunchPlan* plan) {
         LetNobodyIn(b);
         plan->options.asNobody = true;
       },
       [](const TestBundle& b) { return NotWritableMessage(b.contents); }},
      // The bundle is the user's own, but its Logs folder is not.
      {"Logs not writable", nullptr,
       [](const TestBundle& b, LaunchPlan* plan) {
         HandBundleToNobody(b);
         ASSERT_EQ(chown((b.contents + "/Resources/Logs").c_str(), 0, 0), 0);
         plan->options.asNobody = true;
       },
       [](const TestBundle& b) { return NotWritableMessage(b.contents + "/Resources/Logs"); }},
      // Root runs a bundle whose prefix is nobody's: Wine would refuse it.
      {"prefix of another user", nullptr,
       [prefixTail](const TestBundle& b, LaunchPlan*) {
         ASSERT_EQ(chown((b.contents + prefixTail).c_str(), kNobodyUid, kNobodyGid), 0);
       },
       [prefixTail](const TestBundle& b) {
         return PrefixOfAnotherUserMessage(b.contents + prefixTail);
       }},
  };
  for (const PlaceCase& c : cases) {
    for (const char* program : {"Valnor", "Brackenfold"}) RunCase(c, program);
  }
}

TEST_F(FaultsWhereItLies, MissingOrUnrunnablePidof) {
  const PlaceCase cases[] = {
      {"no pidof", [](TestBundleOptions& o) { o.withPidof = false; },
       [](const TestBundle&, LaunchPlan*) {},
       [](const TestBundle& b) { return MissingCompanionMessage(b.contents + "/MacOS/pidof"); }},
      {"pidof not executable", nullptr,
       [](const TestBundle& b, LaunchPlan*) {
         ASSERT_EQ(chmod((b.paths.macos + "/pidof").c_str(), 0644), 0);
       },
       [](const TestBundle& b) { return MissingCompanionMessage(b.contents + "/MacOS/pidof"); }},
  };
  for (const PlaceCase& c : cases) {
    for (const char* program : {"Valnor", "Brackenfold"}) RunCase(c, program);
  }
}

// When no process can be started at all, the search for the X11 application could not look:
// the launcher says that, not that the marker is missing.
TEST_F(FaultsWhereItLies, NoProcessCanBeStarted) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  for (const char* program : {"Valnor", "Brackenfold"}) {
    SCOPED_TRACE(program);
    bundle_ = MakeFaultBundle();
    LaunchPlan plan = PlanFor(bundle_, program, kBound);
    HandBundleToNobody(bundle_);
    plan.options.asNobody = true;
    // One process for the user at most: the launcher itself, so every start it tries fails.
    plan.options.args = {"--nproc=1", "--", plan.program};
    // A leak check at exit needs a process of its own, which this limit forbids; under the
    // sanitizers it would turn a clean end into a failure of the check itself.
    const char* asan = std::getenv("ASAN_OPTIONS");
    plan.options.env["ASAN_OPTIONS"] =
        asan && *asan ? std::string(asan) + ":detect_leaks=0" : std::string("detect_leaks=0");
    plan.program = "/usr/bin/prlimit";
    plan.argv0 = "prlimit";
    TimedRun run = RunTimed(plan, bundle_.root, 60);
    EXPECT_EQ(run.result.exitStatus, 0) << run.result.err;
    EXPECT_NE(run.result.err.find(X11SearchNotRunMessage(bundle_.paths.macos) + "\n"),
              std::string::npos)
        << run.result.err;
    EXPECT_EQ(run.result.err.find(".X11location"), std::string::npos) << run.result.err;
    for (const char* name : {"pidof", "QVX11Server", "wine"}) {
      EXPECT_EQ(RecordedCalls(bundle_, name), 0) << name;
    }
    RemoveTestBundle(bundle_);
    bundle_ = TestBundle();
  }
}

// Returns how many dialogs a run that ends with one message shows: Brackenfold's file dialog
// comes first.
int DialogsShown(const std::string& program) { return program == "Brackenfold" ? 2 : 1; }

// Closed standard streams: the instance file never gets a message, and the dialog is still shown.
TEST_F(FaultsWhereItLies, ClosedStandardStreams) {
  const struct {
    const char* name;
    const char* redirections;
  } closings[] = {{"standard error", "2>&-"}, {"all three", "0<&- 1>&- 2>&-"}};
  const struct {
    const char* name;
    std::function<void(TestBundleOptions&)> shape;
    std::function<void(const TestBundle&)> spoil;
    bool released;  // the run ends released ("Not Running") or stopped claimed
  } runs[] = {
      {"no X11 application", [](TestBundleOptions& o) { o.x11App = ""; }, nullptr, false},
      {"X11 server never answers", nullptr,
       [](const TestBundle& b) { WriteFile(b.control + "/x11.socket", "never"); }, true},
  };
  for (const auto& closing : closings) {
    for (const auto& r : runs) {
      for (const char* program : {"Valnor", "Brackenfold"}) {
        SCOPED_TRACE(std::string(closing.name) + " / " + r.name + " / " + program);
        TestBundleOptions options;
        if (r.shape) r.shape(options);
        bundle_ = MakeFaultBundle(options);
        if (r.spoil) r.spoil(bundle_);
        LaunchPlan plan = PlanFor(bundle_, program, kBound);
        plan.options.args = {"-c", std::string("exec \"$0\" ") + closing.redirections,
                             plan.program};
        plan.program = "/bin/sh";
        plan.argv0 = "sh";
        TimedRun run = RunTimed(plan, bundle_.root, 60);
        EXPECT_EQ(run.result.exitStatus, 0) << run.result.err;
        EXPECT_EQ(run.result.err, "");
        const std::string instance = ReadFile(bundle_.paths.instanceFile);
        if (r.released) {
          EXPECT_EQ(instance, "Not Running\n");
        } else {
          EXPECT_TRUE(HoldsEndedClaim(bundle_)) << instance;
        }
        EXPECT_EQ(RecordedCalls(bundle_, "zenity"), DialogsShown(program));
        EXPECT_EQ(RecordedCalls(bundle_, "wine"), 0);
        EXPECT_TRUE(WaitForStandInsToEnd(bundle_, 5)) << "a stand-in server was left running";
        RemoveTestBundle(bundle_);
        bundle_ = TestBundle();
      }
    }
  }
}

// Starts the launcher of plan with standard error a pipe whose reader has already gone.
pid_t StartWithBrokenStandardError(const LaunchPlan& plan, const std::string& outFile) {
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    int pipeFds[2];
    const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int in = open("/dev/null", O_RDONLY);
    if (out < 0 || in < 0 || pipe(pipeFds) != 0) _exit(126);
    close(pipeFds[0]);
    if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(pipeFds[1], 2) < 0) _exit(126);
    for (const std::string& name : plan.options.unsetEnv) unsetenv(name.c_str());
    for (const auto& [name, value] : plan.options.env) setenv(name.c_str(), value.c_str(), 1);
    if (chdir(plan.options.workingFolder.c_str()) != 0) _exit(126);
    execl(plan.program.c_str(), plan.argv0.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// A message written to a reader that has gone cannot cut the clean-up short: the launcher ends
// normally, its X11 server is gone and the bundle is released.
TEST_F(FaultsWhereItLies, BrokenPipeOnStandardErrorDuringAMessage) {
  for (const char* program : {"Valnor", "Brackenfold"}) {
    for (const char* quick : {"true", "false"}) {
      SCOPED_TRACE(std::string(program) + " quick " + quick);
      TestBundleOptions options;
      options.config.quickX11KillShutdown = quick;
      bundle_ = MakeFaultBundle(options);
      WriteFile(bundle_.control + "/x11.socket", "never");
      const LaunchPlan plan = PlanFor(bundle_, program, kBound);
      const std::string out = bundle_.root + "/run.out";
      const pid_t pid = StartWithBrokenStandardError(plan, out);
      ASSERT_GT(pid, 0);
      RunResult result = WaitProgram(pid, 60, out, bundle_.root + "/no-err");
      EXPECT_FALSE(result.timedOut);
      EXPECT_EQ(result.signal, 0) << "ended by a signal";
      EXPECT_EQ(result.exitStatus, 0);
      EXPECT_EQ(RecordedCalls(bundle_, "zenity"), DialogsShown(program));
      EXPECT_EQ(RecordedCalls(bundle_, "wine"), 0);
      EXPECT_TRUE(WaitForStandInsToEnd(bundle_, 5)) << "the X11 server was left running";
      EXPECT_EQ(ReadFile(bundle_.paths.instanceFile), "Not Running\n");
      RemoveTestBundle(bundle_);
      bundle_ = TestBundle();
    }
  }
}

}  // namespace
