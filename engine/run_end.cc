#include "engine/run_end.h"

#include <signal.h>

#include "display/x11_server.h"
#include "engine/program_end.h"
#include "engine/wine_clients.h"
#include "platform/quit_signals.h"
#include "process/instance_guard.h"
#include "process/snapshots.h"

namespace {

// Returns the launcher's exit status: 0, or 128 + the quit signal's number.
int ExitStatus() { return QuitSignal() != 0 ? 128 + QuitSignal() : 0; }

// Writes "Not Running" into the instance file; a quit signal that comes in meanwhile ends that
// command, so it is written once more then.
void Release(RunInHand* run) {
  const bool quitBefore = QuitSignal() != 0;
  MarkInstanceNotRunning(run->instanceFile);
  if (!quitBefore && QuitSignal() != 0) MarkInstanceNotRunning(run->instanceFile);
  DropClaim(&run->claim);
}

// Lets go of the servers' descriptors once they need no more signals.
void LetGoOfServers(RunInHand* run) {
  LetGoOfProcess(&run->wineServer);
  LetGoOfProcess(&run->x11Server);
}

// Ends what the engine left running after a quit: the Wine server the run started, once it has
// ended its clients (the program, winedbg, winedevice.exe and the rest of the prefix's side).
void EndEngine(RunInHand* run) {
  EndWineClients(run->wineServer, run->macos);
  EndWineserver(run->wineServer, run->macos);
}

}  // namespace

void EndWineserver(const HeldProcess& server, const std::string& macos) {
  if (!IsStillOurServer(server, macos)) return;
  // One that has just ended, or that we may not signal, is past anything a SIGKILL could do.
  if (SignalHeldProcess(server, SIGTERM) != SignalResult::kSent) return;
  if (WaitForServerToEnd(server, kQuitGraceSeconds)) return;
  if (IsStillOurServer(server, macos) && SignalHeldProcess(server, SIGKILL) == SignalResult::kSent) {
    WaitForServerToEnd(server, kQuitGraceSeconds);
  }
}

int EndRunOnQuit(RunInHand* run) {
  EndEngine(run);
  MarkInstanceNotRunning(run->instanceFile);
  DropClaim(&run->claim);
  StopX11Server(run->x11Server, run->macos);
  LetGoOfServers(run);
  return ExitStatus();
}

int EndRun(RunInHand* run) {
  Release(run);
  StopX11Server(run->x11Server, run->macos);
  LetGoOfServers(run);
  return ExitStatus();
}

int EndRunAfterEngine(RunInHand* run) {
  if (QuitSignal() != 0) return EndRunOnQuit(run);
  // The Windows program could not start or crashed: this run's LastWine.log says so.
  ReportProgramEnd(run->macos, run->program);
  return EndRun(run);
}

int EndRunUnstarted(RunInHand* run) {
  if (QuitSignal() == 0) return 0;
  return EndRunOnQuit(run);
}
