/*
 * Exercises the instance guard against real processes, with forked children acting as live, dead
 * and claiming launchers whose IDs go into the instance file. IsInstanceFree is checked as a
 * read-only test of the first line. TestAndClaimInstance is checked as a lock-based claim that
 * only a live lock holder can refuse, with timings against the short wait that
 * QUILLON_WAIT_SECONDS caps. Pipes carry the children's answers and order their steps, so a claim
 * exists before the parent tests it. Denial texts are compared byte for byte.
 */
#include "process/instance_guard.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "bundle/text_file.h"
#include "platform/wait_bound.h"
#include "tests/fixture.h"
#include "tests/scoped_env.h"

namespace {

// Returns text with every "SELF", "LIVE" and "DEAD" replaced by the matching process ID.
std::string Substitute(std::string text, pid_t self, pid_t live, pid_t dead) {
  const std::pair<const char*, pid_t> marks[] = {{"SELF", self}, {"LIVE", live}, {"DEAD", dead}};
  for (const auto& [mark, pid] : marks) {
    for (std::string::size_type at; (at = text.find(mark)) != std::string::npos;) {
      // All three marks are four characters long, hence the 4; with self 812, "-SELF" becomes
      // "-812".
      text.replace(at, 4, std::to_string(pid));
    }
  }
  return text;
}

// Returns the ID of a child that has already ended and been reaped.
pid_t DeadPID() {
  pid_t pid = fork();
  if (pid == 0) _exit(0);
  // Reaping removes the zombie, so a probe of the ID finds no process unless the system has handed
  // it out again.
  waitpid(pid, nullptr, 0);
  return pid;
}

// Returns the ID of a child that sleeps until killed.
pid_t LivePID() {
  pid_t pid = fork();
  if (pid == 0) {
    execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
    // Reached only when exec fails; _exit skips the test framework's exit handlers in the child.
    _exit(127);
  }
  return pid;
}

void EndChild(pid_t pid) {
  kill(pid, SIGKILL);
  // Reaping after the kill leaves no zombie for a later liveness probe to count.
  waitpid(pid, nullptr, 0);
}

class InstanceGuardTest : public BundleTest {
 protected:
  std::string File() const { return bundle.paths.instanceFile; }
};

TEST_F(InstanceGuardTest, TestsTheFirstLineOfTheInstanceFile) {
  struct Case {
    const char* name;
    std::optional<std::string> content;  // nothing: no file
    bool free;
  };
  // Only the first line counts, and its number is read as strtoimax reads it, so "  LIVE" and
  // "LIVE word" still name the child while "garbage" gives 0. 429496729600000000 is 100000000 ×
  // 2^32, whose low 32 bits are 0, so it counts as free like "0".
  const Case cases[] = {
      {"no file", std::nullopt, true},
      {"empty file", "", true},
      {"released", "Not Running\n", true},
      {"released without line feed", "Not Running", true},
      {"released with carriage return", "Not Running\r\n", true},
      {"empty first line, live ID below", "\nLIVE\n", true},
      {"own process: a claim left by an earlier holder of this ID", "SELF\n", true},
      {"live child", "LIVE\n", false},
      {"live child without line feed", "LIVE", false},
      {"live child, later lines ignored", "LIVE\nNot Running\n", false},
      {"leading blanks", "  LIVE\n", false},
      {"trailing text after digits", "LIVE word\n", false},
      {"ID beyond 32 bits narrows", "429496729600000000\n", true},
      {"dead process", "DEAD\n", true},
      {"garbage word", "garbage\n", true},
      {"minus one", "-1\n", true},
      {"zero", "0\n", true},
      {"negative group", "-SELF\n", true},
  };
  pid_t self = getpid();
  pid_t live = LivePID();
  pid_t dead = DeadPID();
  ASSERT_GT(live, 0);
  for (const Case& c : cases) {
    // Each case starts without a file, so the "no file" case really finds none.
    unlink(File().c_str());
    std::string content;
    if (c.content) {
      content = Substitute(*c.content, self, live, dead);
      WriteFile(File(), content);
    }
    InstanceState state = IsInstanceFree(File());
    EXPECT_EQ(state.free, c.free) << c.name;
    // The expected line is everything before the first line feed, so "Not Running\r\n" gives "Not
    // Running\r". That is not the release text, yet it still counts as free because ParsePID reads
    // no digits and gives 0.
    EXPECT_EQ(state.firstLine, content.substr(0, content.find('\n'))) << c.name;
    EXPECT_EQ(ReadFile(File()), content) << c.name << ": the test writes nothing";
  }
  EndChild(live);
}

TEST_F(InstanceGuardTest, NarrowsTheIDToItsLow32Bits) {
  // 2^32 + a live child's ID narrows to that ID.
  pid_t live = LivePID();
  // With a child of ID 812 the line is 4294968108, whose low 32 bits are 812.
  std::string line = std::to_string(4294967296LL + live);
  WriteFile(File(), line + "\n");
  EXPECT_FALSE(IsInstanceFree(File()).free);
  EndChild(live);
}

TEST_F(InstanceGuardTest, AnotherUsersProcessCountsAsFree) {
  if (getuid() != 0) {
    // Process 1 belongs to root, and the probe of it is refused.
    WriteFile(File(), "1\n");
    EXPECT_TRUE(IsInstanceFree(File()).free);
    return;
  }
  // As root every probe is permitted, so the test runs as another user against this process.
  char pattern[] = "/tmp/quillon-guard.XXXXXX";
  // mkstemp creates the file readable only by its owner; the chmod lets the user nobody read it.
  int fd = mkstemp(pattern);
  ASSERT_GE(fd, 0);
  close(fd);
  chmod(pattern, 0644);
  WriteFile(pattern, std::to_string(getpid()) + "\n");
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The group is dropped first, since setgid would be refused after setuid to an unprivileged
    // user. Exit code 2 tells the parent that the switch failed.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    InstanceState state = IsInstanceFree(pattern);
    // The parent runs as root, so the child's probe of it is refused and must count as free, with
    // the first line still returned.
    _exit(state.free && state.firstLine == std::to_string(getppid()) ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  unlink(pattern);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "cannot switch to the user nobody here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(InstanceGuardWriteTest, ClaimAndReleaseWriteOneLineEvenInAnOddlyNamedBundle) {
  TestBundleOptions options;
  // Quotes, a dollar sign, backticks and a backslash in the path would redirect the write, or run
  // something, if the shell commands used the path unquoted.
  options.appFolder = "Odd \"$HOME\" `id` \\ App.app";
  TestBundle bundle = MakeTestBundle(options);
  const std::string file = bundle.paths.instanceFile;
  WriteValnorPIDtoPidFile(file);
  EXPECT_EQ(ReadFile(file), std::to_string(getpid()) + "\n");
  MarkInstanceNotRunning(file);
  EXPECT_EQ(ReadFile(file), "Not Running\n");
  WriteFile(file, "12345\nold second line\n");
  // The redirection replaces the whole file, so the older second line does not survive a claim.
  WriteValnorPIDtoPidFile(file);
  EXPECT_EQ(ReadFile(file), std::to_string(getpid()) + "\n");
  RemoveTestBundle(bundle);
}

// A child that claimed the wrapper with TestAndClaimInstance and holds the claim until killed.
struct Holder {
  pid_t pid = -1;
  bool claimed = false;
};

// Blocks until the child has answered over the pipe, so on return any claim is already in place.
Holder StartHolder(const std::string& file) {
  int answer[2];
  Holder holder;
  if (pipe(answer) != 0) return holder;
  holder.pid = fork();
  if (holder.pid == 0) {
    close(answer[0]);
    char result = TestAndClaimInstance(file).free ? 'F' : 'T';
    (void)!write(answer[1], &result, 1);
    // pause keeps the child, and with it the lock its claim took, alive until it is killed.
    pause();
    _exit(0);
  }
  close(answer[1]);
  char result = 0;
  (void)!read(answer[0], &result, 1);
  close(answer[0]);
  holder.claimed = result == 'F';
  return holder;
}

double SecondsOf(const std::function<void()>& step) {
  auto start = std::chrono::steady_clock::now();
  step();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST_F(InstanceGuardTest, TheContentAloneNeverDeniesAStart) {
  // No launcher holds the claim, so the start proceeds whatever ID the file names.
  pid_t live = LivePID();
  // Under the lock none of these contents matters. "garbage" parses to 0, which a probe would take
  // for process group 0, and the own ID is what an earlier holder of this ID would have left
  // behind.
  const struct {
    const char* name;
    std::string content;
  } cases[] = {
      {"no file", ""},
      {"a dead claim", std::to_string(DeadPID()) + "\n"},
      {"an unrelated live process", std::to_string(live) + "\n"},
      {"the own ID", std::to_string(getpid()) + "\n"},
      {"process group 0", "garbage\n"},
  };
  for (const auto& c : cases) {
    unlink(File().c_str());
    // The "no file" case writes nothing, so the claim must create the file itself.
    if (!c.content.empty()) WriteFile(File(), c.content);
    InstanceState state = TestAndClaimInstance(File());
    EXPECT_TRUE(state.free) << c.name;
    EXPECT_TRUE(state.guardable) << c.name;
    EXPECT_EQ(state.firstLine, c.content.substr(0, c.content.find('\n'))) << c.name;
    EXPECT_EQ(ReadFile(File()), std::to_string(getpid()) + "\n") << c.name << ": claimed";
    ASSERT_GE(state.lockFd, 0) << c.name;
    // The lock must not reach the shells, the engine or the X server.
    EXPECT_TRUE(fcntl(state.lockFd, F_GETFD) & FD_CLOEXEC) << c.name;
    // Release writes "Not Running" and closes the lock, so the next case starts unlocked.
    ReleaseInstance(File(), &state);
    EXPECT_EQ(ReadFile(File()), "Not Running\n") << c.name;
  }
  EndChild(live);
}

TEST_F(InstanceGuardTest, AHeldClaimDeniesUntilItsHolderDies) {
  // With the bound at 2 s, the short wait is min(3, 2) = 2 s.
  ScopedEnv bound(kWaitBoundVariable, "2");
  Holder holder = StartHolder(File());
  ASSERT_TRUE(holder.claimed);
  const std::string claim = std::to_string(holder.pid) + "\n";
  ASSERT_EQ(ReadFile(File()), claim);
  // The file names a live process other than this one, so the claim stops at its first read
  // instead of waiting out the bound.
  InstanceState state = TestAndClaimInstance(File());
  EXPECT_FALSE(state.free);
  EXPECT_TRUE(state.guardable);
  EXPECT_EQ(state.firstLine, std::to_string(holder.pid));
  EXPECT_EQ(state.lockFd, -1);
  EXPECT_EQ(ReadFile(File()), claim) << "a denied start leaves the file as it was";

  // kill -9 drops the lock; a live process that has since been given the ID blocks nothing.
  EndChild(holder.pid);
  pid_t reused = LivePID();
  WriteFile(File(), std::to_string(reused) + "\n");
  // The killed holder's lock is gone, so flock succeeds at once, whatever live ID the file names.
  double seconds = SecondsOf([&] { state = TestAndClaimInstance(File()); });
  EXPECT_TRUE(state.free);
  EXPECT_LT(seconds, 1.0) << "the start proceeds at once";
  EXPECT_EQ(ReadFile(File()), std::to_string(getpid()) + "\n");
  ReleaseInstance(File(), &state);
  EndChild(reused);
}

TEST_F(InstanceGuardTest, NoProcessThatALauncherStartedKeepsTheClaim) {
  const std::string leftover = bundle.root + "/leftover.pid";
  pid_t launcher = fork();
  ASSERT_GE(launcher, 0);
  if (launcher == 0) {
    // A claim, then a background process that outlives its launcher, as a Wine process may.
    InstanceState state = TestAndClaimInstance(File());
    // The lock descriptor is close-on-exec, so neither the shell nor the backgrounded sleep
    // inherits it, and the lock ends with the child.
    std::system(("sleep 30 & echo $! > '" + leftover + "'").c_str());
    _exit(state.free ? 0 : 1);
  }
  int status = 0;
  waitpid(launcher, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const pid_t sleeper = static_cast<pid_t>(std::atoi(ReadFile(leftover).c_str()));
  ASSERT_GT(sleeper, 0);
  // Signal 0 only checks that the sleeper is alive, so the claim below is tested while it still
  // runs.
  ASSERT_EQ(kill(sleeper, 0), 0);
  InstanceState state = TestAndClaimInstance(File());
  EXPECT_TRUE(state.free) << "the leftover process holds the lock";
  ReleaseInstance(File(), &state);
  kill(sleeper, SIGKILL);
}

// Returns a child that locks the instance file as a claim does, then after delaySeconds writes
// its ID into it (never, for a negative delay), and holds the lock until killed.
pid_t StartSlowHolder(const std::string& file, double delaySeconds) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    close(ready[0]);
    const int lock = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    // A blocking exclusive lock, like a claim's, taken before ready is written, so the parent
    // resumes only once the lock is held.
    if (lock < 0 || flock(lock, LOCK_EX) != 0) _exit(1);
    (void)!write(ready[1], "x", 1);
    if (delaySeconds >= 0) {
      usleep(static_cast<useconds_t>(delaySeconds * 1e6));
      WriteFile(file, std::to_string(getpid()) + "\n");
    }
    pause();
    _exit(0);
  }
  close(ready[1]);
  char byte;
  (void)!read(ready[0], &byte, 1);
  close(ready[0]);
  return pid;
}

TEST_F(InstanceGuardTest, ADenialWaitsBrieflyForTheHolderToWriteItsID) {
  ScopedEnv bound(kWaitBoundVariable, "2");
  // The holder has locked but not yet written its ID; the denial names it once it is there.
  WriteFile(File(), "Not Running\n");
  // While the lock is held, the claim rereads the first line every 5 ms and stops once it names
  // this live holder, about 0.3 s in.
  pid_t holder = StartSlowHolder(File(), 0.3);
  ASSERT_GT(holder, 0);
  InstanceState state;
  double seconds = SecondsOf([&] { state = TestAndClaimInstance(File()); });
  EXPECT_FALSE(state.free);
  EXPECT_EQ(state.firstLine, std::to_string(holder));
  EXPECT_LT(seconds, 1.9);
  EndChild(holder);

  // A holder that never writes one: the denial comes at the bound, with the line as read.
  WriteFile(File(), "Not Running\n");
  holder = StartSlowHolder(File(), -1);
  ASSERT_GT(holder, 0);
  seconds = SecondsOf([&] { state = TestAndClaimInstance(File()); });
  EXPECT_FALSE(state.free);
  // Nothing replaces "Not Running", so the loop runs until the 2 s deadline and reports the line
  // as last read.
  EXPECT_EQ(state.firstLine, "Not Running");
  // 1.5 s allows for slack below the 2 s bound; 10 s only catches a wait that ignores the bound.
  EXPECT_GE(seconds, 1.5);
  EXPECT_LT(seconds, 10.0);
  EndChild(holder);
}

TEST_F(InstanceGuardTest, AnInstanceFileThatIsNoRegularFileCannotGuard) {
  ScopedEnv bound(kWaitBoundVariable, "2");
  // stat follows the link, so all three count as non-regular and are refused before any open, well
  // within 1 s.
  const struct {
    const char* name;
    std::function<void(const std::string&)> make;
  } cases[] = {
      {"FIFO", [](const std::string& path) { mkfifo(path.c_str(), 0644); }},
      {"folder", [](const std::string& path) { mkdir(path.c_str(), 0755); }},
      {"link to /dev/zero", [](const std::string& path) { (void)!symlink("/dev/zero", path.c_str()); }},
  };
  for (const auto& c : cases) {
    c.make(File());
    struct stat before;
    // lstat looks at the entry itself, not a link's target, so the comparison shows whether the
    // entry was replaced.
    ASSERT_EQ(lstat(File().c_str(), &before), 0) << c.name;
    InstanceState state;
    double seconds = SecondsOf([&] { state = TestAndClaimInstance(File()); });
    EXPECT_FALSE(state.free) << c.name;
    EXPECT_FALSE(state.guardable) << c.name;
    EXPECT_EQ(state.lockFd, -1) << c.name;
    EXPECT_LT(seconds, 1.0) << c.name;
    struct stat after;
    ASSERT_EQ(lstat(File().c_str(), &after), 0) << c.name;
    EXPECT_EQ(after.st_mode, before.st_mode) << c.name << ": left as it was";
    EXPECT_TRUE(IsInstanceFree(File()).free) << c.name << ": reads as no line";
    std::error_code error;
    // The error_code form keeps a failed removal from throwing; remove also deletes the empty
    // folder.
    std::filesystem::remove(File(), error);
  }
  EXPECT_EQ(UnguardableMessage(Launcher::kValnor, "/B.app/Contents/.AlreadyRunningPID"),
            "Valnor: cannot guard its wrapper bundle, because /B.app/Contents/.AlreadyRunningPID "
            "is not a regular file; remove it, then start again. Nothing was started.");
}

TEST_F(InstanceGuardTest, AHugeInstanceFileIsReadOnlyToItsBound) {
  {
    std::ofstream out(File(), std::ios::binary);
    const std::string block(1 << 20, 'x');
    // 100 blocks of 1 MiB of 'x' with no line feed make the whole file a single line.
    for (int i = 0; i < 100; ++i) out << block;
  }
  InstanceState state = TestAndClaimInstance(File());
  EXPECT_TRUE(state.free);
  // Only kReadLimit bytes are read, and that line parses to 0, so the wrapper is claimed.
  EXPECT_EQ(state.firstLine.size(), kReadLimit);
  EXPECT_EQ(ReadFile(File()), std::to_string(getpid()) + "\n");
  ReleaseInstance(File(), &state);
}

TEST_F(InstanceGuardTest, OfTwoLaunchersStartedTogetherExactlyOneProceeds) {
  for (int round = 0; round < 50; ++round) {
    MarkInstanceNotRunning(File());
    // go releases both children together, results carries their answers, and hold keeps both alive
    // until both have answered.
    int go[2], results[2], hold[2];
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(results), 0);
    ASSERT_EQ(pipe(hold), 0);
    pid_t children[2];
    for (pid_t& child : children) {
      child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        // Each child closes the write ends it does not use; its own copies would otherwise keep
        // its reads on go and hold from reaching end of file.
        close(go[1]);
        close(results[0]);
        close(hold[1]);
        char byte;
        // Both wait for the same release, then test and claim; each stays alive until both did.
        (void)!read(go[0], &byte, 1);
        char answer = TestAndClaimInstance(File()).free ? 'F' : 'T';
        (void)!write(results[1], &answer, 1);
        (void)!read(hold[0], &byte, 1);
        _exit(0);
      }
    }
    close(go[0]);
    close(results[1]);
    close(hold[0]);
    // Closing the last write end of go ends both children's reads at once.
    close(go[1]);
    std::string answers;
    char byte;
    while (answers.size() < 2 && read(results[0], &byte, 1) == 1) answers += byte;
    close(results[0]);
    // Only now may the children exit; a winner that exited earlier would drop its lock and let the
    // other claim as well.
    close(hold[1]);
    for (pid_t child : children) waitpid(child, nullptr, 0);
    ASSERT_EQ(answers.size(), 2u) << "round " << round;
    EXPECT_EQ((answers[0] == 'F') + (answers[1] == 'F'), 1) << "round " << round << ": " << answers;
  }
}

TEST(DenialTest, ComposesTheDenialLinesByteForByte) {
  EXPECT_EQ(ComposeDenialCommand(Launcher::kValnor, "812"),
            "echo \"Someone attempted to run Valnor while it was already running on PID number "
            "812 in the same wrapper! RUN DENIED!!\"");
  EXPECT_EQ(ComposeDenialCommand(Launcher::kBrackenfold, "812 word"),
            "echo \"Someone attempted to run Brackenfold while something was already running on "
            "PID number 812 word in the same wrapper! RUN DENIED!!\"");
  // Inside double quotes, the quote, the dollar sign and the backtick each get a backslash so that
  // the shell prints them as they are; "812 word" needs none.
  EXPECT_EQ(ComposeDenialCommand(Launcher::kValnor, "a\"b$c`d"),
            "echo \"Someone attempted to run Valnor while it was already running on PID number "
            "a\\\"b\\$c\\`d in the same wrapper! RUN DENIED!!\"");
}

TEST_F(InstanceGuardTest, PrintsAHostileFirstLineAsReadAndRunsNothing) {
  const std::string canary = bundle.root + "/canary";
  // The line tries to close the quotes and chain a command, and it also uses $(...), backticks, a
  // variable and a single quote; any of them run by the shell would create the canary or change
  // the text.
  const std::string line = "812\" ; touch " + canary + " ; \" $(touch " + canary + ") `touch " +
                           canary + "` $HOME '";
  struct Case {
    Launcher launcher;
    std::string text;
  };
  const Case cases[] = {
      {Launcher::kValnor, "Valnor while it was already running"},
      {Launcher::kBrackenfold, "Brackenfold while something was already running"},
  };
  for (const Case& c : cases) {
    const std::string out = bundle.root + "/denial.out";
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Only the child's stdout is redirected, and the echo that PrintDenial runs through the
      // shell must land in that file too.
      if (!freopen(out.c_str(), "w", stdout)) _exit(126);
      PrintDenial(c.launcher, line);
      _exit(0);
    }
    waitpid(pid, nullptr, 0);
    // The output must equal the line verbatim, and the absent canary shows that none of its parts
    // ran.
    EXPECT_EQ(ReadFile(out), "Someone attempted to run " + c.text + " on PID number " + line +
                                 " in the same wrapper! RUN DENIED!!\n");
    EXPECT_FALSE(PathExists(canary));
  }
}

}  // namespace
