#include "engine/wine_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <string>

#include "bundle/text_file.h"
#include "engine/dialogs.h"
#include "engine/program_end.h"
#include "tests/fixture.h"

namespace {

std::string Fixture(const std::string& name) { return std::string(QUILLON_WINE_LOGS) + "/" + name; }

ProgramEndReport JudgeText(const std::string& text) {
  WineLogReading reading;
  for (const std::string& line : SplitLines(text)) {
    if (TakeWineLogLine(&reading, line)) break;
  }
  return reading.report;
}

}  // namespace

// Logs of real runs of Debian's Wine 8 through a bundle (mingw-built programs; the adapter's
// own line), each with what it shows.
TEST(JudgeWineLog, RealLogsOfRunsThatCouldNotStartCrashedOrEndedNormally) {
  struct Case {
    const char* file;
    ProgramEnd end;
    StartFailure failure;
    const char* deciding;  // the deciding line begins with this, after Wine's thread number
    const char* dll;
    const char* neededBy;
  } cases[] = {
      {"missing_dll_64.log", ProgramEnd::kCouldNotStart, StartFailure::kMissingDll,
       "err:module:import_dll Library nosuch_quillon.dll (which is needed by", "nosuch_quillon.dll",
       "C:\\Program Files\\Cap\\missing64.exe"},
      {"missing_dll_32.log", ProgramEnd::kCouldNotStart, StartFailure::kMissingDll,
       "err:module:import_dll Library nosuch_quillon.dll", "nosuch_quillon.dll",
       "C:\\Program Files\\Cap\\missing32.exe"},
      {"missing_runtime_dll.log", ProgramEnd::kCouldNotStart, StartFailure::kMissingDll,
       "err:module:import_dll Library xaudio2_99.dll", "xaudio2_99.dll",
       "C:\\Program Files\\Cap\\missingrt64.exe"},
      {"dll_not_loadable.log", ProgramEnd::kCouldNotStart, StartFailure::kDllNotLoadable,
       "err:module:import_dll Loading library nosuch_quillon.dll", "nosuch_quillon.dll",
       "C:\\Program Files\\Cap\\bad\\missing64.exe"},
      {"not_a_program.log", ProgramEnd::kCouldNotStart, StartFailure::kNoWindowsProgram,
       "ShellExecuteEx failed: File not found.", "", ""},
      {"other_architecture.log", ProgramEnd::kCouldNotStart, StartFailure::kNoWindowsProgram,
       "ShellExecuteEx failed: File not found.", "", ""},
      {"dos_program.log", ProgramEnd::kCouldNotStart, StartFailure::kDosProgram,
       "winevdm: C:\\Program Files\\Cap\\dos.exe is a DOS application", "", ""},
      {"adapter_missing_32bit.log", ProgramEnd::kCouldNotStart, StartFailure::kMissingArchitecture,
       "engine: /tmp/wm-cap/", "", ""},
      {"crash_64.log", ProgramEnd::kCrashed, StartFailure::kNone,
       "wine: Unhandled page fault on write access to 0000000000000000 at address", "", ""},
      {"crash_32.log", ProgramEnd::kCrashed, StartFailure::kNone,
       "wine: Unhandled page fault on write access to 00000000 at address 00401628", "", ""},
      {"crash_with_dialog.log", ProgramEnd::kCrashed, StartFailure::kNone, "wine: Unhandled page fault",
       "", ""},
      // Normal work, an "err:" line of the program's own naming Wine's words, exit status 3,
      // and Wine's everyday winemenubuilder noise: no message.
      {"own_err_line_exit_3.log", ProgramEnd::kNormal, StartFailure::kNone, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ProgramEndReport report = JudgeWineLog(Fixture(c.file));
    EXPECT_EQ(report.end, c.end);
    EXPECT_EQ(report.failure, c.failure);
    const std::string deciding = report.decidingLine;
    const std::string::size_type at = deciding.find(c.deciding);
    EXPECT_TRUE(at != std::string::npos && at <= 5) << deciding;
    EXPECT_EQ(report.dll, c.dll);
    EXPECT_EQ(report.neededBy, c.neededBy);
    if (c.end != ProgramEnd::kNormal) {
      // Verbatim, but for the carriage return that start.exe ends its lines with.
      EXPECT_TRUE(FileHasLine(Fixture(c.file), deciding) || FileHasLine(Fixture(c.file), deciding + "\r"))
          << "not a line of the log: " << deciding;
    }
  }
}

// Lines that only look like Wine's verdicts decide nothing.
TEST(JudgeWineLog, LinesThatAreNotWinesVerdictsDecideNothing) {
  const char* logs[] = {
      "err:myapp:main could not load settings; Unhandled exception page fault starting debugger\n",
      "0024:err:wineboot:process_run_key Error running cmd L\"C:\\\\windows\\\\system32\\\\winemenubuilder.exe -a -r\" (126).\n",
      "fixme:ole:CoInitializeSecurity stub\n0030:fixme:ntdll:NtQuerySystemInformation info_class x\n",
      // A DLL the program loads itself while it runs: no loader verdict follows.
      "00c4:err:module:import_dll Library extra.dll (which is needed by L\"C:\\\\x\\\\plugin.dll\") not found\nwork goes on\n",
      // .NET's and the program's own words for an exception.
      "Unhandled Exception: System.IO.FileNotFoundException: missing\n",
      "Unhandled exception: the level file is broken\n",
      "my log: wine: Unhandled page fault on write access to 0, starting debugger...\n",
      "Application could not be started, or no application associated with the specified file.\n",
      "engine: /usr/lib/wine/wine runs C:/x.exe in /tmp (WINEPREFIX=/p, DISPLAY=:5)\n",
      "",
  };
  for (const char* log : logs) {
    SCOPED_TRACE(log);
    EXPECT_EQ(JudgeText(log).end, ProgramEnd::kNormal);
  }
}

// Wine's lines without the thread number (older Wine, some macOS engines) and with carriage
// returns decide as well; the first verdict wins.
TEST(JudgeWineLog, OlderFormsAndTheFirstVerdict) {
  ProgramEndReport report = JudgeText(
      "err:module:import_dll Library MSVCP140.dll (which is needed by L\"C:\\\\Game\\\\game.exe\") not found\r\n"
      "err:module:LdrInitializeThunk Importing dlls for L\"C:\\\\Game\\\\game.exe\" failed, status c0000135\r\n"
      "wine: Unhandled page fault on read access to 00000000 at address 00401000 (thread 0009), starting debugger...\n");
  EXPECT_EQ(report.end, ProgramEnd::kCouldNotStart);
  EXPECT_EQ(report.dll, "MSVCP140.dll");
  EXPECT_EQ(report.neededBy, "C:\\Game\\game.exe");
  EXPECT_EQ(JudgeText("wine: Bad EXE format for Z:\\tmp\\x.exe.\n").failure, StartFailure::kNoWindowsProgram);
  // A DLL whose own import is missing: the missing one is the cause. A DLL line of another
  // thread (a plugin the program loaded itself) is not taken for the start failure's cause.
  report = JudgeText(
      "0040:err:module:import_dll Library plugin_dep.dll (which is needed by L\"C:\\\\x\\\\plugin.dll\") not found\n"
      "00c4:err:module:import_dll Library d3dx9_43.dll (which is needed by L\"C:\\\\Game\\\\engine.dll\") not found\n"
      "00c4:err:module:import_dll Loading library engine.dll (which is needed by L\"C:\\\\Game\\\\game.exe\") failed (error c000007b).\n"
      "00c4:err:module:LdrInitializeThunk Importing dlls for L\"C:\\\\Game\\\\game.exe\" failed, status c0000135\n");
  EXPECT_EQ(report.failure, StartFailure::kMissingDll);
  EXPECT_EQ(report.dll, "d3dx9_43.dll");
  EXPECT_EQ(report.neededBy, "C:\\Game\\engine.dll");
  report = JudgeText(
      "0040:err:module:import_dll Library plugin_dep.dll (which is needed by L\"C:\\\\x\\\\plugin.dll\") not found\n"
      "00c4:err:module:LdrInitializeThunk Importing dlls for L\"C:\\\\Game\\\\game.exe\" failed, status c0000135\n");
  EXPECT_EQ(report.failure, StartFailure::kLoaderFailed);
  EXPECT_EQ(report.dll, "");
  EXPECT_EQ(JudgeText("0009:err:module:LdrInitializeThunk Importing dlls for L\"C:\\\\a.exe\" failed, status c0000135\n").failure,
            StartFailure::kLoaderFailed);
}

// Whatever lies in the log's place, the reading ends and keeps one line in memory: a FIFO, a
// folder, a line far longer than Wine writes (passed by), and a verdict after a 20 MiB line.
TEST(JudgeWineLog, OddAndHugeLogsAreReadWithinBounds) {
  TestBundle bundle = MakeTestBundle();
  const std::string fifo = bundle.root + "/fifo.log";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(JudgeWineLog(fifo).end, ProgramEnd::kNormal);
  EXPECT_EQ(JudgeWineLog(bundle.root).end, ProgramEnd::kNormal);
  EXPECT_EQ(JudgeWineLog(bundle.root + "/missing.log").end, ProgramEnd::kNormal);

  const std::string crash = "wine: Unhandled page fault on write access to 00000000 at address 00401628 (thread 00f8), starting debugger...";
  EXPECT_EQ(JudgeText("wine: Unhandled " + std::string(kLongestWineLine, 'x') + ", starting debugger...").end,
            ProgramEnd::kNormal);
  const std::string huge = bundle.root + "/huge.log";
  {
    int fd = open(huge.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    std::string block(1 << 20, 'y');
    for (int i = 0; i < 20; ++i) ASSERT_EQ(write(fd, block.data(), block.size()), static_cast<ssize_t>(block.size()));
    const std::string tail = "\n" + crash + "\n";
    ASSERT_EQ(write(fd, tail.data(), tail.size()), static_cast<ssize_t>(tail.size()));
    close(fd);
  }
  ProgramEndReport report = JudgeWineLog(huge);
  EXPECT_EQ(report.end, ProgramEnd::kCrashed);
  EXPECT_EQ(report.decidingLine, crash);
  RemoveTestBundle(bundle);
}

TEST(RuntimeOfDll, WellKnownRuntimesByName) {
  const struct {
    const char* dll;
    const char* runtime;
  } cases[] = {
      {"msvcp140.dll", "the Microsoft Visual C++ runtime"}, {"VCRUNTIME140_1.dll", "the Microsoft Visual C++ runtime"},
      {"msvcr120.dll", "the Microsoft Visual C++ runtime"}, {"msvcrt.dll", ""},
      {"d3dx9_43.dll", "DirectX"}, {"D3DCOMPILER_47.dll", "DirectX"}, {"xinput1_3.dll", "DirectX"},
      {"XAudio2_7.dll", "DirectX"}, {"mscoree.dll", ".NET Framework"}, {"nosuch_quillon.dll", ""},
      {"d3d9.dll", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(RuntimeOfDll(c.dll), c.runtime) << c.dll;
}

// The message: the plain fact, the program, the deciding line, the fix and the whole log's place.
TEST(ProgramEndMessage, NamesTheFactTheLineTheFixAndTheLog) {
  const std::string macos = "/Apps/Game.app/Contents/MacOS";
  const std::string log = "/Apps/Game.app/Contents/Resources/Logs/LastWine.log";
  const std::string prefix = "/Apps/Game.app/Contents/SharedSupport/Ambergate/support/default";
  struct Case {
    const char* file;
    std::vector<std::string> holds;
  } cases[] = {
      {"missing_dll_64.log",
       {"Whoops! The Windows program /Program Files/Cap/missing64.exe could not start: missing64.exe needs the DLL "
        "nosuch_quillon.dll, which the wrapper's Wine prefix does not have.",
        "The log says: \"00c4:err:module:import_dll Library nosuch_quillon.dll (which is needed by "
        "L\"C:\\\\Program Files\\\\Cap\\\\missing64.exe\") not found\"",
        "Install the software that brings nosuch_quillon.dll into the wrapper's Wine prefix (" + prefix + ")", log}},
      {"missing_runtime_dll.log",
       {"could not start: missingrt64.exe needs the DLL xaudio2_99.dll",
        "xaudio2_99.dll belongs to DirectX: install DirectX into the wrapper's Wine prefix (" + prefix + ")", log}},
      {"dll_not_loadable.log",
       {"could not start: missing64.exe needs the DLL nosuch_quillon.dll, which could not be loaded.",
        "replace it with a good copy", log}},
      {"not_a_program.log",
       {"could not start. The log says: \"ShellExecuteEx failed: File not found.\"",
        "choose a Windows program (.exe); for the wrapper's own program, check that QVOEMCmdLine", log}},
      {"crash_64.log",
       {"Whoops! The Windows program /Program Files/Cap/missing64.exe crashed, so the Wrapper has ended.",
        "The log says: \"wine: Unhandled page fault on write access to 0000000000000000", log}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string message =
        ProgramEndMessage(macos, "/Program Files/Cap/missing64.exe", JudgeWineLog(Fixture(c.file)));
    for (const std::string& part : c.holds) EXPECT_NE(message.find(part), std::string::npos) << part << "\n" << message;
  }
  EXPECT_EQ(ProgramEndMessage(macos, "x.exe", JudgeWineLog(Fixture("own_err_line_exit_3.log"))), "");
}

// A log older than this run's claim (the shell could not write it) tells of an earlier run.
TEST(JudgeThisRunsWineLog, ALogOlderThanTheClaimShowsNothing) {
  TestBundle bundle = MakeTestBundle();
  const std::string log = WineLogPath(bundle.paths.macos);
  WriteFile(log, ReadFile(Fixture("crash_64.log")));
  WriteFile(bundle.paths.instanceFile, "4242\n");
  EXPECT_EQ(JudgeThisRunsWineLog(bundle.paths.macos).end, ProgramEnd::kCrashed);
  struct timeval old[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimes(log.c_str(), old), 0);
  EXPECT_EQ(JudgeThisRunsWineLog(bundle.paths.macos).end, ProgramEnd::kNormal);
  RemoveTestBundle(bundle);
}
