// The launchers' end of a run: one message when the engine's log shows that the Windows program
// could not start or crashed, none after a normal end; and a quit in background mode asks the
// Wine server to end Wine's processes.
#include <gtest/gtest.h>
#include <signal.h>

#include <sstream>
#include <string>

#include "tests/fixture.h"
#include "tests/launch_helpers.h"

namespace {

std::string WineLogFixture(const std::string& name) {
  return ReadFile(std::string(QUILLON_WINE_LOGS) + "/" + name);
}

// Returns the lines of text that begin with head.
std::vector<std::string> LinesBeginningWith(const std::string& text, const std::string& head) {
  std::vector<std::string> found;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.compare(0, head.size(), head) == 0) found.push_back(line);
  }
  return found;
}

}  // namespace

TEST(ProgramEndReport, OneMessageOnDialogAndStandardErrorOnlyWhenTheProgramFailed) {
  const struct {
    const char* log;
    const char* fact;  // "" for no message
  } cases[] = {
      {"missing_dll_64.log", "could not start: missing64.exe needs the DLL nosuch_quillon.dll"},
      {"crash_64.log", "crashed"},
      {"not_a_program.log", "could not start. The log says: \"ShellExecuteEx failed: File not found.\""},
      {"own_err_line_exit_3.log", ""},
  };
  for (const char* launcher : {"Valnor", "Brackenfold"}) {
    for (const char* mode : {"true", "false"}) {
      for (const auto& c : cases) {
        SCOPED_TRACE(std::string(launcher) + ", Quick X11 Kill Shutdown " + mode + ", " + c.log);
        TestBundleOptions options;
        options.config.quickX11KillShutdown = mode;
        TestBundle bundle = MakeTestBundle(options);
        const std::string program = std::string(launcher) == "Valnor"
                                        ? options.config.cmdLine
                                        : "/Users/u/Downloads/setup.exe";
        WriteFile(bundle.control + "/zenity.choice", program + "\n");
        WriteFile(bundle.control + "/wine.log", WineLogFixture(c.log));
        RunResult run = RunLauncher(bundle, launcher);
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        const std::vector<std::string> shown =
            LinesBeginningWith(ReadFile(bundle.record + "/zenity.calls"), "--error");
        const std::vector<std::string> written = LinesBeginningWith(run.err, "Whoops!");
        if (*c.fact == '\0') {
          EXPECT_TRUE(shown.empty()) << shown.front();
          EXPECT_TRUE(written.empty()) << run.err;
        } else {
          ASSERT_EQ(shown.size(), 1u) << ReadFile(bundle.record + "/zenity.calls");
          ASSERT_EQ(written.size(), 1u) << run.err;
          const std::string head = "Whoops! The Windows program " + program + " ";
          EXPECT_EQ(written[0].compare(0, head.size(), head), 0) << written[0];
          EXPECT_NE(written[0].find(c.fact), std::string::npos) << written[0];
          EXPECT_NE(written[0].find(bundle.contents + "/Resources/Logs/LastWine.log"), std::string::npos);
          // The dialog shows the same words (the calls record cannot: echo reads backslashes).
          EXPECT_EQ(RecordedArgs(bundle, "zenity"),
                    (std::vector<std::string>{"--error", "--no-markup", "--text=" + written[0]}));
        }
        EXPECT_EQ(ReadFile(bundle.paths.instanceFile), "Not Running\n");
        EXPECT_TRUE(WaitForStandInsToEnd(bundle, 10));
        RemoveTestBundle(bundle);
      }
    }
  }
}

// A quit in background mode first asks the Wine server, in the bundle's prefix, to end its
// clients; in quick mode the engine's command group is ended and no server is held.
TEST(ProgramEndReport, AQuitInBackgroundModeAsksTheWineServerToEndItsClients) {
  for (const char* mode : {"false", "true"}) {
    SCOPED_TRACE(std::string("Quick X11 Kill Shutdown ") + mode);
    TestBundleOptions options;
    options.config.quickX11KillShutdown = mode;
    TestBundle bundle = MakeTestBundle(options);
    WriteFile(bundle.control + "/wineserver.seconds", "30");
    WriteFile(bundle.control + "/wine.seconds", "30");
    WriteFile(bundle.control + "/wine.log", WineLogFixture("crash_64.log"));
    const std::string path = InstallLauncher(bundle, "Valnor");
    const std::string out = bundle.root + "/out", err = bundle.root + "/err";
    const pid_t pid = StartProgram(path, path, LauncherRunOptions(bundle), out, err);
    ASSERT_TRUE(WaitForStandIn(bundle, "wineserver", 20));
    // Background mode: the launcher holds the server once its snapshot has seen it.
    sleep(1);
    kill(pid, SIGTERM);
    RunResult run = WaitProgram(pid, 20, out, err);
    EXPECT_EQ(run.exitStatus, 128 + SIGTERM) << run.err;
    const std::string kills = ReadFile(bundle.record + "/wine.kills");
    if (std::string(mode) == "false") {
      EXPECT_EQ(kills, bundle.contents + "/SharedSupport/Ambergate/support/default\n");
    } else {
      EXPECT_EQ(kills, "");
    }
    // A quit is no crash: no message, whatever the log holds.
    EXPECT_TRUE(LinesBeginningWith(run.err, "Whoops!").empty()) << run.err;
    EXPECT_EQ(ReadFile(bundle.paths.instanceFile), "Not Running\n");
    RemoveTestBundle(bundle);
  }
}
