/*
 * Builds and runs the shell command that starts a Windows program under the bundle's Wine engine,
 * then waits for the run to end. In quick mode the command runs in the foreground until it
 * returns. In background mode it is sent off with "&", and the new Wine server is found by
 * comparing snapshots of wineserver IDs taken before and after, so the wait follows that server. A
 * quit signal is checked before each step that starts something.
 */
#include "engine/wine_launch.h"

#include "bundle/companions.h"
#include "bundle/shell.h"
#include "bundle/text_file.h"
#include "engine/dialogs.h"
#include "engine/program_end.h"
#include "platform/process_state.h"
#include "platform/quit_signals.h"
#include "process/snapshots.h"

bool IsBackgroundMode(const std::string& quickX11KillShutdown) {
  // Only the exact text counts: "False", "" and anything else mean quick mode.
  return quickX11KillShutdown == "false";
}

std::string ComposeEngineCommand(const std::string& progFolder, const std::string& display,
                                 const std::string& workdir, const std::string& exe,
                                 const std::string& flags, bool background,
                                 ProgramPath programPath) {
  std::string command =
      "export VERSIONER_PERL_PREFER_32_BIT=yes; PROGFOLD=\"" + EscapeForDoubleQuotes(progFolder) +
      "\"; RESOFOLD=\"${PROGFOLD%/*S}/Resources\"; SSFOLD=\"${PROGFOLD%/*S}/SharedSupport\"; "
      "export QV_BOTTLE_PATH=\"$SSFOLD/Ambergate/support\"; "
      "export WINEPREFIX=\"$SSFOLD/Ambergate/support/default\"; export DISPLAY=" +
      display +
      "; cd \"$SSFOLD/Ambergate/bin\"; DYLD_FALLBACK_LIBRARY_PATH=\"$SSFOLD/X11/lib\" "
      "\"$SSFOLD/Ambergate/bin/wine\" --workdir \"" +
      EscapeForDoubleQuotes(workdir);
  // exe follows drive_c with no separator added between them.
  command += programPath == ProgramPath::kBelowDriveC ? "\" \"$WINEPREFIX/drive_c" : "\" \"";
  command += EscapeForDoubleQuotes(exe) + "\"";
  // Only the empty text goes without flags; a single blank still takes the flags form.
  if (!flags.empty()) command += " " + flags;
  // Both output streams go to LastWine.log, which JudgeThisRunsWineLog reads later.
  command += " > \"/$RESOFOLD/Logs/LastWine.log\" 2>&1";
  // With "&", RunShellCommand returns as soon as the engine has started.
  if (background) command += " &";
  return command;
}

int32_t StartQVwine(const std::string& progFolder, const std::string& display,
                    const std::string& workdir, const std::string& exe, const std::string& flags,
                    const std::string& quickX11KillShutdown, ProgramPath programPath) {
  const bool background = IsBackgroundMode(quickX11KillShutdown);
  const std::string command =
      ComposeEngineCommand(progFolder, display, workdir, exe, flags, background, programPath);
  // Checked before anything starts, so a quit that came in during setup starts nothing.
  if (QuitSignal() != 0) return 0;
  if (!background) {
    RunShellCommand(command);
    return 0;
  }
  // The before-snapshot must be taken before the command runs; otherwise the new server would be
  // listed in it, and WaitForNewLivePID could not tell it apart as new.
  const std::string before = BeforeSnapshotFile(progFolder);
  MakePIDFile(progFolder, kWineserverProcessName, before);
  if (QuitSignal() != 0) return 0;
  RunShellCommand(command);
  return WaitForNewLivePID(progFolder, kWineserverProcessName, before,
                           AfterSnapshotFile(progFolder));
}

int32_t FindBundleWineserver(const std::string& progFolder) {
  // Contents is the resolved parent of MacOS; if it cannot be resolved, nothing can be matched,
  // and the result is 0.
  const std::string contents = ResolvedPath(progFolder + "/..");
  if (contents.empty()) return 0;
  const std::string snapshot = AfterSnapshotFile(progFolder);
  // Overwrites the after-snapshot file with the wineservers running now.
  MakePIDFile(progFolder, kWineserverProcessName, snapshot);
  for (const std::string& line : ReadLines(snapshot)) {
    const int32_t pid = ParsePID(line);
    // Lines that give no positive ID, and zombies, are passed over.
    if (pid <= 0 || IsZombieProcess(pid)) continue;
    // The first server of this bundle, in snapshot order, is the one returned.
    if (ProcessWorksInBundle(pid, contents)) return pid;
  }
  return 0;
}

void WaitForWineRunToEnd(const std::string& progFolder, const std::string& quickX11KillShutdown,
                         const HeldProcess& wineServer) {
  // Quick mode has already waited inside StartQVwine; a pending quit leaves the ending to the
  // caller.
  if (!IsBackgroundMode(quickX11KillShutdown) || QuitSignal() != 0) return;
  if (wineServer.pid > 0) {
    MonitorWineserver(wineServer);
    return;
  }
  // No new server: the engine may work with one of this bundle that already ran (from a run
  // that just ended, or a tool like winecfg); the display must stay up until that one ends.
  HeldProcess running = HoldProcess(FindBundleWineserver(progFolder));
  if (running.pid > 0) {
    MonitorWineserver(running);
  } else if (QuitSignal() == 0 && JudgeThisRunsWineLog(progFolder).end == ProgramEnd::kNormal) {
    // When the log tells why (the program could not start), the run's end says that instead.
    ShowMessageDialog(WineServerDidNotStartMessage(progFolder));
  }
  // The hold is released whether or not a running server was found.
  LetGoOfProcess(&running);
}
