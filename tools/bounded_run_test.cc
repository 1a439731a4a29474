// The installer's bounded run, with real /bin/sh and stand-in launchers that record the signals
// they get: an end within the bound, a run ended at the bound with SIGTERM to that one process,
// one that ignores it and is killed, and the tool's own quit passed on.
#include "tools/bounded_run.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "bundle/shell.h"
#include "platform/process_state.h"
#include "platform/quit_signals.h"
#include "tests/fixture.h"

namespace {

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Returns a stand-in launcher: it writes its ID, starts a child of its own in the background
// (whose ID it writes too), runs body, and records "TERM" when SIGTERM comes.
std::string StandInLauncher(const TestBundle& bundle, const std::string& onTerm, const std::string& body) {
  const std::string script = bundle.root + "/launcher.sh";
  WriteFile(script, "#!/bin/sh\necho $$ > \"" + bundle.root + "/launcher.pid\"\n"
                    "sleep 60 & echo $! > \"" + bundle.root + "/child.pid\"\n"
                    "trap 'echo TERM >> \"" + bundle.root + "/signals\"; " + onTerm + "' TERM\n" + body + "\n");
  return "exec /bin/sh " + QuoteForShell(script);
}

pid_t PidIn(const std::string& file) { return static_cast<pid_t>(std::atoi(ReadFile(file).c_str())); }

TEST_F(BundleTest, ARunThatEndsWithinTheBoundGivesItsStatus) {
  const BoundedRunEnd end = RunWithinBound(StandInLauncher(bundle, "exit 143", "kill $!; exit 3"), 30, 5);
  ASSERT_TRUE(WIFEXITED(end.status));
  EXPECT_EQ(WEXITSTATUS(end.status), 3);
  EXPECT_FALSE(end.overBound || end.quit || end.killed);
  EXPECT_FALSE(PathExists(bundle.root + "/signals"));
}

// Past the bound only the launcher gets SIGTERM: the child it started is its own to end.
TEST_F(BundleTest, PastTheBoundOnlyTheLauncherGetsSigterm) {
  const auto start = std::chrono::steady_clock::now();
  const BoundedRunEnd end =
      RunWithinBound(StandInLauncher(bundle, "exit 143", "while :; do sleep 0.1; done"), 1, 10);
  EXPECT_LT(SecondsSince(start), 8);
  EXPECT_TRUE(end.overBound);
  EXPECT_FALSE(end.quit || end.killed);
  ASSERT_TRUE(WIFEXITED(end.status));
  EXPECT_EQ(WEXITSTATUS(end.status), 143);
  EXPECT_EQ(ReadFile(bundle.root + "/signals"), "TERM\n");
  const pid_t child = PidIn(bundle.root + "/child.pid");
  ASSERT_GT(child, 0);
  EXPECT_TRUE(IsProcessRunning(child)) << "the launcher's own child was signalled";
  kill(child, SIGKILL);
}

TEST_F(BundleTest, ALauncherThatIgnoresSigtermIsKilledAfterItsGrace) {
  const BoundedRunEnd end =
      RunWithinBound(StandInLauncher(bundle, ":", "kill $!; while :; do sleep 0.1; done"), 1, 1);
  EXPECT_TRUE(end.overBound);
  EXPECT_TRUE(end.killed);
  ASSERT_TRUE(WIFSIGNALED(end.status));
  EXPECT_EQ(WTERMSIG(end.status), SIGKILL);
  EXPECT_EQ(ReadFile(bundle.root + "/signals"), "TERM\n");
}

// The tool's own quit (here sent by the stand-in to its parent) ends the launcher's run the same
// way, at once; in a process of its own, as the quit note lasts for the process's life.
TEST_F(BundleTest, TheToolsQuitEndsTheLaunchersRunAsAUsersQuitDoes) {
  const std::string command = StandInLauncher(bundle, "exit 143", "kill $!; kill -TERM $PPID; while :; do sleep 0.1; done");
  EXPECT_EXIT(
      {
        WatchQuitSignals();
        const BoundedRunEnd end = RunWithinBound(command, 60, 10);
        const bool asQuit = end.quit && !end.overBound && !end.killed && WIFEXITED(end.status) &&
                            WEXITSTATUS(end.status) == 143;
        std::exit(asQuit ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(ReadFile(bundle.root + "/signals"), "TERM\n");
}

}  // namespace
