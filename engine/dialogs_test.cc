#include "engine/dialogs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "bundle/shell.h"
#include "engine/test_env.h"
#include "platform/file_access.h"
#include "platform/programs.h"
#include "tests/fixture.h"

namespace {

// The project page macro is joined at compile time, so the expected text follows whatever page the
// build defines.
const char kMissingEngineText[] =
    "Whoops! You don't seem to have the required Quillon Engine installed for this Quillon Port. "
    "The Engine that you're missing is the Ambergate 8 Engine. Please visit the Wrenfield's "
    "Quillon Project Page for more information: " QUILLON_PROJECT_PAGE;

const char kMissingProgramText[] =
    "Whoops! The Wrapper cannot start. Please check if the path to the Windows executable is correct.";

TEST(Messages, ReadAsWritten) {
  EXPECT_EQ(MissingEngineMessage("Ambergate 8"), kMissingEngineText);
  EXPECT_EQ(MissingProgramMessage(), kMissingProgramText);
  // With an empty requirement the name slot collapses, leaving two spaces between "the" and
  // "Engine", and the text must still end with the project page.
  const std::string empty = MissingEngineMessage("");
  EXPECT_NE(empty.find("missing is the  Engine. Please"), std::string::npos) << empty;
  const std::string page = QUILLON_PROJECT_PAGE;
  // Compares the last page.size() characters, so the page must be the very tail of the message.
  EXPECT_EQ(empty.substr(empty.size() - page.size()), page);
}

// In the expected literal each \\\" becomes \" in the command: a quote escaped for the shell
// inside the double-quoted -e argument, around the AppleScript string.
TEST(Messages, OsascriptFormMatchesTheTemplateByteForByte) {
  EXPECT_EQ(ComposeOsascriptDialogCommand(MissingEngineMessage("Ambergate 8")),
            "/usr/bin/osascript -e \"tell application \\\"System Events\\\" to activate\" -e "
            "\"tell application \\\"System Events\\\" to display dialog \\\"Whoops! You don't "
            "seem to have the required Quillon Engine installed for this Quillon Port. The Engine "
            "that you're missing is the Ambergate 8 Engine. Please visit the Wrenfield's Quillon "
            "Project Page for more information: " QUILLON_PROJECT_PAGE
            "\\\" buttons {\\\"OK\\\"} default button \\\"OK\\\" with icon 0\"");
  EXPECT_EQ(ComposeOsascriptDialogCommand(MissingProgramMessage()),
            "/usr/bin/osascript -e \"tell application \\\"System Events\\\" to activate\" -e "
            "\"tell application \\\"System Events\\\" to display dialog \\\"Whoops! The Wrapper "
            "cannot start. Please check if the path to the Windows executable is correct.\\\" "
            "buttons {\\\"OK\\\"} default button \\\"OK\\\" with icon 0\"");
}

// The shell hands osascript the two script lines with the message as a proper AppleScript string.
TEST_F(BundleTest, OsascriptFormEscapesForAppleScriptAndTheShell) {
  const std::string canary = bundle.root + "/canary";
  // Mixes a double quote, a backslash, $( ), backticks, $HOME and an apostrophe; if the shell
  // expanded any of them, touch would create the canary checked at the end.
  const std::string message = "Path \"" + bundle.root + "\\x\" $(touch " + canary + ") `touch " +
                              canary + "` $HOME it's";
  std::string command = ComposeOsascriptDialogCommand(message);
  const std::string program = "/usr/bin/osascript";
  // The command must start with the osascript path, so the replace below swaps only the program
  // and leaves every argument as composed.
  ASSERT_EQ(command.compare(0, program.size(), program), 0);
  // The fixture's dialog stand-in records its words; let it take osascript's place.
  command.replace(0, program.size(), QuoteForShell(bundle.bin + "/zenity"));
  // Runs through a real shell, so the test checks the quoting, not just the string.
  RunShellCommand(command);
  // What the program receives once shell quoting is gone: AppleScript escaping remains, with the
  // inner quotes as \" and the backslash doubled, while $ and backticks stay literal.
  const std::vector<std::string> expected = {
      "-e", "tell application \"System Events\" to activate", "-e",
      "tell application \"System Events\" to display dialog \"Path \\\"" + bundle.root +
          "\\\\x\\\" $(touch " + canary + ") `touch " + canary +
          "` $HOME it's\" buttons {\"OK\"} default button \"OK\" with icon 0"};
  EXPECT_EQ(RecordedArgs(bundle, "zenity"), expected);
  EXPECT_FALSE(PathExists(canary));
}

TEST(Messages, NoX11ApplicationNamesTheMarkerAndTheFolder) {
  const std::string text = NoX11ApplicationMessage("/A/W.app/Contents/MacOS");
  EXPECT_NE(text.find(".X11location"), std::string::npos) << text;
  EXPECT_NE(text.find("/A/W.app/Contents/MacOS"), std::string::npos) << text;
  EXPECT_NE(text.find("MacOS folder"), std::string::npos) << text;
  EXPECT_NE(text.find("does not go on"), std::string::npos) << text;
}

TEST(ServerMessages, NameTheLogAndAMissingLogsFolder) {
  // Without the Logs folder no log can be written, so the message must then say the folder is
  // missing.
  for (bool withLogs : {true, false}) {
    TestBundleOptions options;
    options.withLogs = withLogs;
    TestBundle bundle = MakeTestBundle(options);
    // The X11 log as this run's start would have written it.
    const FileStamp before = StampFile(bundle.contents + "/Resources/Logs/LastX11.log");
    if (withLogs) WriteFile(bundle.contents + "/Resources/Logs/LastX11.log", "server output\n");
    const struct {
      std::string text;
      const char* log;
    } cases[] = {{X11ServerDidNotStartMessage(bundle.paths.macos, before), "LastX11.log"},
                 {WineServerDidNotStartMessage(bundle.paths.macos), "LastWine.log"}};
    for (const auto& c : cases) {
      EXPECT_NE(c.text.find(c.log), std::string::npos) << c.text;
      EXPECT_NE(c.text.find("Contents/Resources/Logs"), std::string::npos) << c.text;
      EXPECT_NE(c.text.find(bundle.contents + "/Resources/Logs"), std::string::npos) << c.text;
      EXPECT_EQ(c.text.find("is missing") != std::string::npos, !withLogs) << c.text;
      // The message must be one line, as ShowMessageDialog writes it as a single line on standard
      // error.
      EXPECT_EQ(c.text.find('\n'), std::string::npos) << c.text;
    }
    RemoveTestBundle(bundle);
  }
}

// The X11 message sends the user to LastX11.log only when this run wrote it; otherwise it says
// why there is none.
TEST(ServerMessages, X11LogAdviceTellsWhyThereIsNoLog) {
  const std::string start = "Whoops! The Wrapper's X11 server did not start, so the launch does not go on. ";
  // before runs ahead of the stamp, after runs between the stamp and the message; a null step does
  // nothing.
  const struct {
    const char* name;
    std::function<void(const std::string& logs)> before;  // before the stamp
    std::function<void(const std::string& logs)> after;   // what this run's start did
    std::string advice;  // with «logs» for the Logs folder
  } cases[] = {
      {"written by this run", nullptr,
       [](const std::string& logs) { WriteFile(logs + "/LastX11.log", "fatal\n"); },
       "What the X11 server printed is in the log LastX11.log in the wrapper's "
       "Contents/Resources/Logs folder («logs»/LastX11.log)."},
      {"rewritten by this run",
       [](const std::string& logs) { WriteFile(logs + "/LastX11.log", "earlier run\n"); },
       [](const std::string& logs) {
         // The pause lets the rewrite differ from the stamp taken after the earlier write. The
         // empty content shows that the advice rests on the stamp, not on what the log holds.
         std::this_thread::sleep_for(std::chrono::milliseconds(50));
         WriteFile(logs + "/LastX11.log", "");
       },
       "What the X11 server printed is in the log LastX11.log in the wrapper's "
       "Contents/Resources/Logs folder («logs»/LastX11.log)."},
      {"an earlier run's log",
       [](const std::string& logs) { WriteFile(logs + "/LastX11.log", "earlier run\n"); }, nullptr,
       "This run wrote no log LastX11.log, as the X11 server was never started."},
      {"no log at all", nullptr, nullptr,
       "This run wrote no log LastX11.log, as the X11 server was never started."},
      {"a folder in the log's place",
       [](const std::string& logs) { std::filesystem::create_directory(logs + "/LastX11.log"); },
       nullptr,
       "The shell could not write the log LastX11.log («logs»/LastX11.log cannot be written), so "
       "it never started the X11 server. Make it writable, or copy the wrapper to a folder of "
       "your own, such as Applications, and try again."},
      {"no Logs folder", [](const std::string& logs) { std::filesystem::remove_all(logs); },
       nullptr,
       "The folder Contents/Resources/Logs is missing from the wrapper («logs»), so the shell "
       "could not create the log LastX11.log and never started the X11 server. Create that "
       "folder and try again."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestBundle bundle = MakeTestBundle();
    const std::string logs = bundle.contents + "/Resources/Logs";
    if (c.before) c.before(logs);
    const FileStamp before = StampFile(logs + "/LastX11.log");
    if (c.after) c.after(logs);
    std::string advice = c.advice;
    // Each advice holds «logs» at most once, so replacing the first occurrence is enough.
    const std::string::size_type at = advice.find("«logs»");
    if (at != std::string::npos) {
      advice.replace(at, std::string("«logs»").size(), bundle.contents + "/Resources/Logs");
    }
    // Exact equality: the shared start followed by precisely one advice sentence.
    EXPECT_EQ(X11ServerDidNotStartMessage(bundle.paths.macos, before), start + advice);
    RemoveTestBundle(bundle);
  }
}

TEST(DialogCommands, ZenityAndKdialogForms) {
  EXPECT_EQ(ComposeZenityDialogCommand("Whoops! It's gone."),
            "zenity --error --no-markup --text=\"Whoops! It's gone.\"");
  // kdialog's argument escapes the double quotes and the $ with backslashes, so the shell passes
  // them through literally.
  EXPECT_EQ(ComposeKdialogDialogCommand("a \"b\" $c"), "kdialog --error \"a \\\"b\\\" \\$c\"");
}

// Shows message with the given display variables and PATH; returns what went to standard error.
std::string ShowWith(const char* display, const char* wayland, const std::string& path,
                     const std::string& message) {
  // The cases use null for an absent variable and "" for an empty one; neither yields a dialog.
  ScopedEnv displayVar("DISPLAY", display ? display : "", display == nullptr);
  ScopedEnv waylandVar("WAYLAND_DISPLAY", wayland ? wayland : "", wayland == nullptr);
  ScopedEnv pathVar("PATH", path);
  // Standard error is captured because ShowMessageDialog writes the message there first, whether
  // or not any dialog follows.
  testing::internal::CaptureStderr();
  ShowMessageDialog(message);
  return testing::internal::GetCapturedStderr();
}

TEST_F(BundleTest, DialogFormIsChosenByPathAndDisplay) {
  if (IsExecutableFile("/usr/bin/osascript")) GTEST_SKIP() << "this machine shows osascript dialogs";
  // A folder with only kdialog, plus the few tools the stand-in itself needs.
  const std::string kdialogOnly = bundle.root + "/kdialog-only";
  const std::string toolsOnly = bundle.root + "/tools-only";
  for (const std::string& folder : {kdialogOnly, toolsOnly}) {
    mkdir(folder.c_str(), 0755);
    for (const char* tool : {"basename", "env", "cat"}) {
      std::string found = FindProgramOnPath(tool);
      ASSERT_FALSE(found.empty()) << tool;
      symlink(found.c_str(), (folder + "/" + tool).c_str());
    }
  }
  // Only kdialogOnly gets kdialog; toolsOnly holds no dialog program at all.
  symlink((bundle.bin + "/kdialog").c_str(), (kdialogOnly + "/kdialog").c_str());
  const std::string withStandIns = StandInDialogPath(bundle);
  const struct {
    const char* name;
    const char* display;
    const char* wayland;
    std::string path;
    int zenityCalls;
    int kdialogCalls;
  } cases[] = {
      {"X11 display, zenity first on PATH", ":quillon-test", nullptr, withStandIns, 1, 0},
      {"Wayland only", nullptr, "wayland-quillon", withStandIns, 1, 0},
      {"no display", nullptr, nullptr, withStandIns, 0, 0},
      {"empty display", "", "", withStandIns, 0, 0},
      {"only kdialog", ":quillon-test", nullptr, kdialogOnly, 0, 1},
      {"no dialog program", ":quillon-test", nullptr, toolsOnly, 0, 0},
  };
  const std::string message = "Whoops! Nothing to see; it's only a \"test\".";
  int zenityCalls = 0;
  int kdialogCalls = 0;
  for (const auto& c : cases) {
    const std::string err = ShowWith(c.display, c.wayland, c.path, message);
    // The message reaches standard error in every case, including no display and no dialog
    // program.
    EXPECT_NE(err.find(message + "\n"), std::string::npos) << c.name << ": " << err;
    zenityCalls += c.zenityCalls;
    kdialogCalls += c.kdialogCalls;
    EXPECT_EQ(RecordedCalls(bundle, "zenity"), zenityCalls) << c.name;
    EXPECT_EQ(RecordedCalls(bundle, "kdialog"), kdialogCalls) << c.name;
    // zenity gets the message as one --text= argument with markup off; kdialog gets it as one
    // plain argument.
    if (c.zenityCalls == 1) {
      EXPECT_EQ(RecordedArgs(bundle, "zenity"),
                (std::vector<std::string>{"--error", "--no-markup", "--text=" + message}))
          << c.name;
    }
    if (c.kdialogCalls == 1) {
      EXPECT_EQ(RecordedArgs(bundle, "kdialog"), (std::vector<std::string>{"--error", message}))
          << c.name;
    }
  }
}

// Shell-active characters must reach zenity verbatim, and nothing may run.
TEST_F(BundleTest, HostileMessageReachesZenityUnchanged) {
  if (IsExecutableFile("/usr/bin/osascript")) GTEST_SKIP() << "this machine shows osascript dialogs";
  const std::string canary = bundle.root + "/canary";
  const std::string message = "Folder \"$(touch " + canary + ")\" `touch " + canary +
                              "` back\\slash $HOME";
  const std::string err = ShowWith(":quillon-test", nullptr, StandInDialogPath(bundle), message);
  // Standard error holds exactly the message and its newline, nothing more.
  EXPECT_EQ(err, message + "\n");
  EXPECT_EQ(RecordedArgs(bundle, "zenity"),
            (std::vector<std::string>{"--error", "--no-markup", "--text=" + message}));
  EXPECT_FALSE(PathExists(canary));
}

}  // namespace
