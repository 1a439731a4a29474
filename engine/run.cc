#include "engine/run.h"

#include "bundle/companions.h"
#include "display/display_choice.h"
#include "display/x11_ready.h"
#include "display/x11_server.h"
#include "engine/dialogs.h"
#include "engine/presence.h"
#include "engine/where_it_lies.h"
#include "platform/file_access.h"
#include "platform/quit_signals.h"

ProgramToRun WrapperProgram(const std::string& driveC, const LaunchConfig& config) {
  ProgramToRun program;
  program.engineRequirement = config.engineRequirement;
  program.quickX11KillShutdown = config.quickX11KillShutdown;
  program.program = config.cmdLine;
  program.programPath = ProgramPath::kBelowDriveC;
  program.workingFolder = driveC + config.workdir;
  program.flags = config.cmdLineFlags;
  program.exeToCheck = driveC + config.cmdLine;
  return program;
}

ProgramToRun InstallerProgram(const std::string& engineRequirement,
                              const std::string& quickX11KillShutdown,
                              const std::string& chosenPath, const std::string& installerFolder) {
  ProgramToRun program;
  program.engineRequirement = engineRequirement;
  program.quickX11KillShutdown = quickX11KillShutdown;
  program.program = chosenPath;
  program.programPath = ProgramPath::kFullPath;
  program.workingFolder = installerFolder;
  program.goOn = !chosenPath.empty();
  return program;
}

int RunProgram(const ProgramToRun& program, RunInHand* run) {
  const std::string& macos = run->macos;

  // X11 application, found by its marker; without one there is no server to start. A search
  // that could not look is no missing marker: the message then names the true cause.
  X11Lookup x11Lookup = X11Lookup::kLooked;
  const std::string x11App = GetQVX11AppName(macos, &x11Lookup);
  if (x11App.empty()) {
    ShowMessageDialog(X11AppNotFoundMessage(macos, x11Lookup));
    return EndRunUnstarted(run);
  }

  // Engine present (repairing its X11 link), then the Windows program where it is checked.
  if (!IsEngineInstalled(macos, x11App, program.engineRequirement)) return EndRunUnstarted(run);
  if (program.exeToCheck && !IsExeInstalled(*program.exeToCheck)) return EndRunUnstarted(run);

  // Decision: a launcher with nothing to run (a cancelled dialog) stops here.
  if (!program.goOn) return EndRunUnstarted(run);
  if (QuitSignal() != 0) return EndRunOnQuit(run);

  // Display, stepping past one that another server serves or another launcher has claimed.
  const std::string display = ClaimFreeDisplay(SetDisplay());

  // X11 server, held from the moment its ID is learnt; its log's stamp tells later whether
  // this start wrote the log.
  const FileStamp x11LogBefore = StampFile(X11LogPath(macos));
  run->x11Server = HoldProcess(StartQVX11(macos, x11App, display));

  // Readiness: the engine starts only once the display answers; a server that never shows up,
  // ends first or never answers ends the run released, with a message.
  const bool displayAnswers = WaitForDisplayToAnswer(display, run->x11Server);
  if (QuitSignal() != 0) return EndRunOnQuit(run);
  if (!displayAnswers) {
    ShowMessageDialog(X11ServerDidNotStartMessage(macos, x11LogBefore));
    return EndRun(run);
  }

  // Engine: in the foreground (quick mode) or in the background with its Wine server held.
  run->background = IsBackgroundMode(program.quickX11KillShutdown);
  run->program = program.program;
  run->wineServer = HoldProcess(StartQVwine(macos, display, program.workingFolder,
                                            program.program, program.flags,
                                            program.quickX11KillShutdown, program.programPath));

  // Wait for that Wine server to end, in background mode only.
  WaitForWineRunToEnd(macos, program.quickX11KillShutdown, run->wineServer);

  // The end, once the Windows program's run is over or a quit signal came in.
  return EndRunAfterEngine(run);
}
