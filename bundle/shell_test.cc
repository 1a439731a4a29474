/*
 * Checks the quoting helpers against a table and against a real /bin/sh, the commands and
 * companion paths built from a MacOS folder, and how RunShellCommand and RunShellCommandWithin
 * handle SIGPIPE and a time bound. The shell-run tests write into the fixture's bundle.root and
 * read the result back.
 */
#include "bundle/shell.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>

#include "bundle/companions.h"
#include "platform/process_state.h"
#include "platform/standard_streams.h"
#include "tests/fixture.h"

namespace {

// Only the four characters that stay special inside double quotes gain a backslash; blanks, tabs,
// line feeds, single quotes and operators mean nothing there and pass unchanged.
TEST(EscapeForDoubleQuotes, Table) {
  struct Case {
    std::string value;
    std::string expected;
  } cases[] = {
      {"/Applications/Foo.app/Contents/MacOS", "/Applications/Foo.app/Contents/MacOS"},
      {"with blanks  and\ttab", "with blanks  and\ttab"},
      {"a\"b", "a\\\"b"},
      {"$HOME", "\\$HOME"},
      {"`id`", "\\`id\\`"},
      {"a\\b", "a\\\\b"},
      {"'single' ; & | * ? ~ ! # ( ) < >", "'single' ; & | * ? ~ ! # ( ) < >"},
      {"line\nfeed", "line\nfeed"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(EscapeForDoubleQuotes(c.value), c.expected) << c.value;
  EXPECT_EQ(QuoteForShell("a$b"), "\"a\\$b\"");
}

// A real /bin/sh reads every quoted value back unchanged and runs nothing inside it.
TEST_F(BundleTest, QuotedValuesReachTheShellUnchanged) {
  // The canary file appears only if some value breaks out of its quotes or runs a substitution.
  const std::string canary = bundle.root + "/canary";
  const std::string hostile[] = {
      "plain",
      "two  blanks",
      "quote\" ; touch " + canary + " ; \"",
      "$(touch " + canary + ")",
      "`touch " + canary + "`",
      "back\\slash\\\\ and \\\" escaped quote",
      "dollar $HOME ${PATH} $1 $$",
      "new\nline",
      "semi;colon & amp | pipe > gt < lt",
      "*",
      "'single quotes' \"double\"",
      "trailing backslash\\",
      "",
  };
  const std::string out = bundle.root + "/out";
  for (const std::string& value : hostile) {
    // printf '%s' writes its argument with nothing added or interpreted, so the file holds the
    // value byte for byte; the empty value still passes one empty word and leaves an empty file.
    RunShellCommand("printf '%s' " + QuoteForShell(value) + " > " + QuoteForShell(out));
    EXPECT_EQ(ReadFile(out), value);
    EXPECT_FALSE(PathExists(canary)) << value;
  }
}

TEST(ComposePidofCommand, MatchesTheTemplate) {
  EXPECT_EQ(ComposePidofCommand("/A/W.app/Contents/MacOS", "QVX11Server",
                                "/A/W.app/Contents/MacOS/../.firstpidfile"),
            "cd \"/A/W.app/Contents/MacOS\"; ./pidof \"QVX11Server\" > "
            "\"/A/W.app/Contents/MacOS/../.firstpidfile\" 2>&1");
  // The dollar sign in the folder gets its backslash, so cd receives the literal /A/$x.app path.
  EXPECT_EQ(ComposePidofCommand("/A/$x.app/Contents/MacOS", "wineserver", "/o"),
            "cd \"/A/\\$x.app/Contents/MacOS\"; ./pidof \"wineserver\" > \"/o\" 2>&1");
}

TEST(CompanionPaths, ComposedFromTheMacosFolder) {
  const std::string m = "/A/W.app/Contents/MacOS";
  EXPECT_EQ(BeforeSnapshotFile(m), m + "/../.firstpidfile");
  EXPECT_EQ(AfterSnapshotFile(m), m + "/../.secondpidfile");
  EXPECT_EQ(EngineProgramPath(m), m + "/../SharedSupport/Ambergate/bin/wine");
  EXPECT_EQ(X11LinkPath(m), m + "/../SharedSupport/X11");
  EXPECT_EQ(LogsFolder(m), m + "/../Resources/Logs");
  EXPECT_EQ(X11ServerProgram("X.app"), "./X.app/Contents/MacOS/QVX11Server");
  EXPECT_EQ(X11LinkTarget("sub/X.app"), "../MacOS/sub/X.app/Contents/SharedSupport/X11");
}

// The launcher ignores SIGPIPE, but the commands it runs get the default back: a pipeline's
// writer ends when its reader has gone, instead of writing into the void for ever.
TEST_F(BundleTest, CommandsGetTheDefaultSigpipeBack) {
  // The saved SIGPIPE action is put back after the command, so later tests in this process keep
  // it.
  struct sigaction saved = {};
  ASSERT_EQ(sigaction(SIGPIPE, nullptr, &saved), 0);
  ASSERT_TRUE(IgnoreBrokenPipes());
  const std::string status = bundle.root + "/status";
  // head quits after one line; with the default SIGPIPE the writing loop dies and the pipeline
  // ends with head's 0, otherwise timeout ends it after 20 seconds with a status other than 0.
  RunShellCommand("timeout 20 sh -c '(while :; do echo x; done) | head -n 1 > /dev/null'; echo $? > " +
                  QuoteForShell(status));
  sigaction(SIGPIPE, &saved, nullptr);
  EXPECT_EQ(ReadFile(status), "0\n");
}

}  // namespace

// A bounded command is ended, its whole group, once its time is up.
TEST_F(BundleTest, RunShellCommandWithinEndsACommandThatOutlivesItsBound) {
  const std::string pidFile = bundle.root + "/sleeper";
  const auto start = std::chrono::steady_clock::now();
  // The background sleep outlives the 0.5 second bound, so the group gets SIGTERM and the shell
  // waiting on it dies of that signal.
  const int status = RunShellCommandWithin(
      "sleep 60 & echo $! > " + QuoteForShell(pidFile) + "; wait", 0.5);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_LT(seconds, 10);
  const pid_t sleeper = static_cast<pid_t>(std::atoi(ReadFile(pidFile).c_str()));
  ASSERT_GT(sleeper, 0);
  // The sleeper was in the shell's group, so the signal ended it too.
  EXPECT_FALSE(IsProcessRunning(sleeper));
  // A command that finishes within its bound gives back its own exit status.
  EXPECT_EQ(WEXITSTATUS(RunShellCommandWithin("exit 3", 5)), 3);
}
