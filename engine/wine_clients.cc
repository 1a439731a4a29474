#include "engine/wine_clients.h"

#include "bundle/shell.h"
#include "process/snapshots.h"

std::string ComposeEndWineClientsCommand(const std::string& progFolder) {
  // The prefix is named exactly as the engine command names it, so the same server answers.
  return "PROGFOLD=" + QuoteForShell(progFolder) +
         "; SSFOLD=\"${PROGFOLD%/*S}/SharedSupport\"; "
         "export WINEPREFIX=\"$SSFOLD/Ambergate/support/default\"; "
         "cd \"$SSFOLD/Ambergate/bin\" && "
         "if [ -x ./wineserver ]; then ./wineserver -k; else ./wine --kill; fi > /dev/null 2>&1";
}

void EndWineClients(const HeldProcess& server, const std::string& progFolder) {
  if (server.pid <= 0 || !IsStillOurServer(server, progFolder)) return;
  RunShellCommandWithin(ComposeEndWineClientsCommand(progFolder), kEndWineClientsSeconds);
}
