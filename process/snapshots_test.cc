/*
 * Tests the routines that find, by before and after snapshots of the bundle's pidof output, the ID
 * of a server the bundle started, and those that wait for such a process to end. The fixture's
 * pidof prints control/after unless a test rewrites control/pidof.sh. A test therefore steers
 * every retake of the after snapshot by writing that file or a script. The wait for a usable new
 * ID is bounded by the variable kWaitBoundVariable. SetUp saves that variable and sets it, and
 * TearDown puts it back. The monitor tests check that a process counts as ended once it is gone or
 * unreaped, and that an ID that cannot name a process returns at once.
 */
#include "process/snapshots.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "bundle/companions.h"
#include "platform/process_state.h"
#include "platform/wait_bound.h"
#include "tests/fixture.h"

namespace {

// IDs above the largest one any kernel hands out (4194304 on Linux), so that no live process of
// another bundle can be mistaken for them and the ownership check stays out of the way.
constexpr char kOld[] = "5000101";
constexpr char kNew[] = "5000202";

// Elapsed time on the monotonic clock, in fractional seconds, so the timing checks do not move
// when the wall clock is changed.
double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A bundle whose pidof prints control/after, with a chosen wait bound.
class SnapshotTest : public BundleTest {
 protected:
  // Sets a 10-second bound, finite yet long enough for the retake tests, and makes each pidof call
  // print whatever control/after holds.
  void SetUp() override {
    BundleTest::SetUp();
    // The text is copied into savedBound_ at once, because the setenv below may replace the
    // storage that getenv's pointer refers to.
    const char* saved = std::getenv(kWaitBoundVariable);
    hadBound_ = saved != nullptr;
    if (saved) savedBound_ = saved;
    SetBound("10");
    WritePidof("cat \"$root/control/after\"\n");
  }
  // Restores the variable exactly: unset if it was absent, otherwise its old text. This happens
  // before the base teardown.
  void TearDown() override {
    if (hadBound_) {
      setenv(kWaitBoundVariable, savedBound_.c_str(), 1);
    } else {
      unsetenv(kWaitBoundVariable);
    }
    BundleTest::TearDown();
  }
  void SetBound(const std::string& seconds) { setenv(kWaitBoundVariable, seconds.c_str(), 1); }
  void WritePidof(const std::string& script) { WriteFile(bundle.control + "/pidof.sh", script); }
  // The snapshot paths are derived from the bundle's MacOS folder by the code under test, so the
  // tests write and read the very files it uses.
  std::string Before() const { return BeforeSnapshotFile(bundle.paths.macos); }
  std::string After() const { return AfterSnapshotFile(bundle.paths.macos); }

 private:
  bool hadBound_ = false;
  std::string savedBound_;
};

// pidof's stdout and stderr both land in the snapshot in order, replacing earlier content. Its
// only argument is the process name, and it runs in the MacOS folder. That folder is compared
// through ResolvedPath because the recording prologue prints the physical path with pwd -P.
TEST_F(SnapshotTest, MakePIDFileRunsPidofInMacOSAndKeepsBothStreams) {
  WritePidof("echo \"out $1\"\necho \"complaint\" >&2\n");
  WriteFile(Before(), "stale content that must go\nand more\n");
  MakePIDFile(bundle.paths.macos, kX11ServerProcessName, Before());
  EXPECT_EQ(ReadFile(Before()), "out QVX11Server\ncomplaint\n");
  EXPECT_EQ(RecordedArgs(bundle, "pidof"), std::vector<std::string>{"QVX11Server"});
  EXPECT_EQ(ReadFile(bundle.record + "/pidof.cwd"), ResolvedPath(bundle.paths.macos) + "\n");
  EXPECT_EQ(RecordedCalls(bundle, "pidof"), 1);
}

// The name holds quotes, a $( ) and a backquoted command, and a trailing backslash. If it went
// through a shell, touch would create canary in pidof's working folder, the MacOS folder, and
// printf would not give the name back byte for byte.
TEST_F(SnapshotTest, MakePIDFileHandsOverAHostileNameAsOneWord) {
  const std::string name = "wine\"server $(touch canary) `touch canary` \\";
  WritePidof("printf '%s' \"$1\"\n");
  MakePIDFile(bundle.paths.macos, name, After());
  EXPECT_EQ(ReadFile(After()), name);
  EXPECT_FALSE(PathExists(bundle.paths.macos + "/canary"));
}

// Leading blanks and a sign are accepted, and reading stops at the first non-digit. A line with no
// leading digits gives 0. The number is read at full width and cut to its low 32 bits. For
// example, 4294967297 is 2^32 + 1 and keeps 1, and 2147483648 wraps to INT32_MIN.
TEST(ParsePIDTest, ReadsLeadingDecimalAndKeepsLow32Bits) {
  struct Case {
    const char* line;
    int32_t pid;
  };
  const Case cases[] = {
      {"812", 812},
      {"812 word", 812},
      {"  \t42x", 42},
      {"+7", 7},
      {"0812", 812},
      {"-1", -1},
      {"", 0},
      {"word", 0},
      {"Not Running\r", 0},
      {"4294967297", 1},
      {"4294967295", -1},
      {"2147483648", INT32_MIN},
      {"2147483647", INT32_MAX},
      {"99999999999999999999999", -1},  // strtoimax gives INTMAX_MAX
      {"-99999999999999999999999", 0},  // INTMAX_MIN has no low bits set
  };
  for (const Case& c : cases) EXPECT_EQ(ParsePID(c.line), c.pid) << '"' << c.line << '"';
}

// A line is old when the identical text, carriage return included, appears anywhere in the before
// file. Of the other lines, the first that parses to a positive ID wins. Lines are compared as
// text, so 05000202 or "5000202 more text" is new yet yields 5000202. With no before file every
// after line is new, and with a missing or empty after file there is no result.
TEST_F(SnapshotTest, FindNewPIDTakesTheFirstNewUsableLine) {
  struct Case {
    const char* name;
    std::optional<std::string> before;  // nothing: no before file
    std::optional<std::string> after;   // nothing: no after file
    std::optional<int32_t> pid;
  };
  const std::string o = kOld;
  const std::string n = kNew;
  const Case cases[] = {
      {"one new line", o + "\n", o + "\n" + n + "\n", 5000202},
      {"first new wins", o + "\n", "5000303\n" + o + "\n" + n + "\n", 5000303},
      {"old anywhere", n + "\n" + o + "\n" + n + "\n", o + "\n" + o + "\n" + n + "\n5000303",
       5000303},
      {"same snapshot", o + "\n" + n + "\n", o + "\n" + n + "\n", std::nullopt},
      {"ended process plays no part", o + "\n" + n + "\n", n + "\n", std::nullopt},
      {"leading zero is new", n + "\n", n + "\n0" + n + "\n", 5000202},
      {"trailing text is new", n + "\n", n + "\n" + n + " more text\n", 5000202},
      {"carriage return is new", o + "\n", o + "\r\n", 5000101},
      {"carriage return in before", o + "\r\n", o + "\n", 5000101},
      {"last line without line feed", o + "\n", o + "\n" + n, 5000202},
      {"letters passed over", o + "\n", "pidof: trouble\n" + o + "\n" + n + "\n", 5000202},
      {"only letters", o + "\n", o + "\npidof: trouble\n", std::nullopt},
      {"zero and negatives passed over", o + "\n", "-1\n0\n-" + o + "\n" + n + "\n", 5000202},
      {"empty line passed over", o + "\n", "\n" + o + "\n\n" + n, 5000202},
      {"same message in both is old", "./pidof: not found\n", "./pidof: not found\n" + n + "\n",
       5000202},
      {"missing before", std::nullopt, o + "\n" + n + "\n", 5000101},
      {"missing after", o + "\n", std::nullopt, std::nullopt},
      {"empty after", o + "\n", "", std::nullopt},
  };
  // Both files are removed first so that a case meant to have no file does not see the previous
  // case's.
  for (const Case& c : cases) {
    unlink(Before().c_str());
    unlink(After().c_str());
    if (c.before) WriteFile(Before(), *c.before);
    if (c.after) WriteFile(After(), *c.after);
    EXPECT_EQ(FindNewPID(bundle.paths.macos, Before(), After()), c.pid) << c.name;
  }
}

// The result comes from one retake of the after snapshot, made with the engine server's name. The
// before snapshot is only read.
TEST_F(SnapshotTest, WaitForNewPIDReturnsANewProcessAfterOneRetake) {
  WriteFile(Before(), std::string(kOld) + "\n");
  WriteFile(bundle.control + "/after", std::string(kOld) + "\n" + kNew + "\n");
  EXPECT_EQ(WaitForNewPID(bundle.paths.macos, kWineserverProcessName, Before(), After()), 5000202);
  EXPECT_EQ(RecordedCalls(bundle, "pidof"), 1);
  EXPECT_EQ(RecordedArgs(bundle, "pidof"), std::vector<std::string>{"wineserver"});
  EXPECT_EQ(ReadFile(Before()), std::string(kOld) + "\n") << "the before snapshot is not rewritten";
}

TEST_F(SnapshotTest, WaitForNewPIDRetakesUntilTheProcessShowsUp) {
  // From the fifth call on, the new process is listed; before that only unusable new lines are.
  WritePidof(
      "echo 5000101\necho 'pidof: warning'\necho -1\n"
      "[ \"$(wc -l < \"$root/record/pidof.calls\")\" -ge 5 ] && echo 5000202\n");
  WriteFile(Before(), std::string(kOld) + "\n");
  EXPECT_EQ(WaitForNewPID(bundle.paths.macos, kX11ServerProcessName, Before(), After()), 5000202);
  // Calls one to four list only the old ID, a message and -1, none of them usable. The prologue
  // appends to pidof.calls before the script counts its lines, so the fifth call sees 5 and adds
  // the new ID. The wait stops at that first usable retake.
  EXPECT_EQ(RecordedCalls(bundle, "pidof"), 5);
}

// A pidof can list a process that ends as it looks: a server start passes over such a line and
// goes on to the process it started.
TEST_F(SnapshotTest, WaitForNewLivePIDPassesOverAnEndedProcess) {
  // This child exits and is reaped, so its ID names no process any more. The second child runs
  // sleep from the MacOS folder.
  pid_t ended = fork();
  ASSERT_GE(ended, 0);
  if (ended == 0) _exit(0);
  waitpid(ended, nullptr, 0);
  pid_t live = fork();
  ASSERT_GE(live, 0);
  if (live == 0) {
    // It works in the bundle, as the bundle's server does.
    if (chdir(bundle.paths.macos.c_str()) != 0) _exit(126);
    execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
    _exit(127);
  }
  const std::string e = std::to_string(ended), l = std::to_string(live);
  // The ended ID is listed on every call, and the live one from the third call on, counting the
  // calls of both waits. WaitForNewPID therefore takes the ended ID on call one. WaitForNewLivePID
  // must pass over it on call two and retake until call three.
  WritePidof("echo " + e + "\n[ \"$(wc -l < \"$root/record/pidof.calls\")\" -ge 3 ] && echo " + l +
             "\n");
  // An empty before file makes every listed ID new.
  WriteFile(Before(), "");
  EXPECT_EQ(WaitForNewPID(bundle.paths.macos, kX11ServerProcessName, Before(), After()), ended);
  EXPECT_EQ(WaitForNewLivePID(bundle.paths.macos, kX11ServerProcessName, Before(), After()), live);
  // The sleeper is killed and reaped so that it neither outlives the test nor stays behind as a
  // zombie.
  kill(live, SIGKILL);
  waitpid(live, nullptr, 0);
}

// With a 1-second bound and no new ID ever listed, the wait returns 0 only after about the bound.
// The count of pidof calls bounds the retake rate from both sides.
TEST_F(SnapshotTest, WaitForNewPIDGivesUpAfterTheBoundWithoutSpinning) {
  SetBound("1");
  WriteFile(Before(), std::string(kOld) + "\n");
  WriteFile(bundle.control + "/after", std::string(kOld) + "\n");
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitForNewPID(bundle.paths.macos, kX11ServerProcessName, Before(), After()), 0);
  double seconds = SecondsSince(start);
  EXPECT_GE(seconds, 0.9);
  EXPECT_LT(seconds, 10.0);
  int retakes = RecordedCalls(bundle, "pidof");
  EXPECT_GE(retakes, 3) << "the wait retakes the snapshot more than once";
  EXPECT_LT(retakes, 60) << "the retake loop must pause between passes";
}

// 5000101 is above any kernel's range. For kill, 0 and negative IDs address process groups or
// every process rather than one process. The monitor must not wait on any of them.
TEST(MonitorWineserverTest, ReturnsAtOnceWithoutAProcessOrForGroupIDs) {
  for (int32_t pid : {5000101, 0, -1, -5000101}) {
    auto start = std::chrono::steady_clock::now();
    MonitorWineserver(pid);
    EXPECT_LT(SecondsSince(start), 0.9) << pid;
  }
}

// The sleep is orphaned by its shell, so it is never this test's child or zombie. The monitor has
// to notice its end, about one second later, on its own.
TEST(MonitorWineserverTest, NoticesThatAProcessEnded) {
  char pattern[] = "/tmp/quillon-monitor.XXXXXX";
  int fd = mkstemp(pattern);
  ASSERT_GE(fd, 0);
  close(fd);
  // The shell leaves the sleep behind and ends, so the sleep is not a child of this test.
  std::string command =
      "sleep 1 < /dev/null > /dev/null 2>&1 & echo $! > \"" + std::string(pattern) + "\"";
  ASSERT_EQ(std::system(command.c_str()), 0);
  // $! is the sleep's ID. An empty file makes atoi give 0, which the check below rejects.
  pid_t pid = static_cast<pid_t>(std::atoi(ReadFile(pattern).c_str()));
  unlink(pattern);
  ASSERT_GT(pid, 0);
  auto start = std::chrono::steady_clock::now();
  MonitorWineserver(pid);
  double seconds = SecondsSince(start);
  EXPECT_GE(seconds, 0.5) << "it returned while the process was still running";
  EXPECT_LT(seconds, 5.0);
  EXPECT_FALSE(IsProcessRunning(pid));
}

// An exited but unreaped child still accepts signal 0. The monitor must therefore look at the
// process state, not only at kill, to see that it ended.
TEST(MonitorWineserverTest, CountsAnUnreapedChildAsEnded) {
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) _exit(0);
  auto start = std::chrono::steady_clock::now();
  // Polls for up to 10 seconds until the child shows as a zombie.
  while (!IsZombieProcess(pid) && SecondsSince(start) < 10) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(IsZombieProcess(pid));
  ASSERT_EQ(kill(pid, 0), 0) << "a zombie can still be signalled";
  start = std::chrono::steady_clock::now();
  MonitorWineserver(pid);
  EXPECT_LT(SecondsSince(start), 0.9);
  waitpid(pid, nullptr, 0);
}

// A killed process ends a moment after the signal: the wait sees it end (as a zombie of this
// test, which does not reap it), and gives up on a live one after its bound.
TEST(WaitForServerToEndTest, SeesAKilledProcessEndAndBoundsTheWaitForALiveOne) {
  // The child blocks in pause until a signal arrives.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    pause();
    _exit(0);
  }
  // The hold is taken while the child is alive and released by LetGoOfProcess at the end.
  HeldProcess server = HoldProcess(pid);
  auto start = std::chrono::steady_clock::now();
  // A live process is not seen to end, and the false result comes only after the 0.3-second bound.
  EXPECT_FALSE(WaitForServerToEnd(server, 0.3));
  EXPECT_GE(SecondsSince(start), 0.3);
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  // After SIGKILL the unreaped child becomes a zombie, which counts as ended.
  EXPECT_TRUE(WaitForServerToEnd(server, 30));
  EXPECT_TRUE(IsZombieProcess(pid));
  waitpid(pid, nullptr, 0);
  EXPECT_TRUE(WaitForServerToEnd(server, 30)) << "a reaped process has ended too";
  LetGoOfProcess(&server);
}

// Run as root, the child switches to another user, so kill(parent, 0) fails with EPERM. The
// monitor must take that as a reason to return, not to wait. alarm kills a hung child, which the
// parent sees as an abnormal exit.
TEST(MonitorWineserverTest, ReturnsWhenTheProbeIsNotPermitted) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to probe as another user";
  pid_t parent = getpid();
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    alarm(10);  // the probe must fail with EPERM and return well before this
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    if (kill(parent, 0) == 0) _exit(3);
    MonitorWineserver(static_cast<int32_t>(parent));
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "the monitor did not return";
  // Status 2 means the switch of user failed, not the monitor.
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "cannot switch to the user nobody here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
