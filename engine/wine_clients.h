// Ending Wine's side of a run on a quit: every Wine process of the bundle's prefix, through the
// prefix's Wine server, as "wineserver -k" does.
#ifndef QUILLON_ENGINE_WINE_CLIENTS_H_
#define QUILLON_ENGINE_WINE_CLIENTS_H_

#include <string>

#include "platform/held_process.h"

// How long the request to end Wine's processes may take before it is ended itself.
inline constexpr double kEndWineClientsSeconds = 5;

// Returns the command that asks the Wine server of the bundle's prefix (the engine command's
// WINEPREFIX) to end all its clients and itself: the engine's own "wineserver -k" when the
// engine folder has a wineserver (a real Wine engine), else "wine --kill" (the Linux adapter,
// which runs the machine's wineserver -k). Its output is dropped.
std::string ComposeEndWineClientsCommand(const std::string& progFolder);

// Runs that command, within kEndWineClientsSeconds, when server is a Wine server this run
// started that still works for the bundle; does nothing otherwise.
void EndWineClients(const HeldProcess& server, const std::string& progFolder);

#endif  // QUILLON_ENGINE_WINE_CLIENTS_H_
