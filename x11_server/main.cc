// QVX11Server: the bundle's X11 server. It serves the display :N it is given, in the mode the
// settings choose at this start: a relay to the desktop display, or a relay to an Xvfb or
// Xephyr (or another X server) of its own on a private inner display.
#include <string>

#include "platform/event_wait.h"
#include "platform/quit_signals.h"
#include "platform/standard_streams.h"
#include "x11_server/server_run.h"

int main(int argc, char** argv) {
  // Open closed standard streams on /dev/null and ignore SIGPIPE.
  PrepareStandardStreams();
  // Note quit signals and child ends from now on.
  WatchQuitSignals();
  WakeOnChildEnd();
  // Allow the open files that many clients and their descriptors take.
  RaiseOpenFileLimit();
  // Read the display :N from the one argument.
  ServerRun run;
  if (!ReadDisplayArgument(argc, argv, &run)) return 2;
  // Read the mode and screen settings (environment, then the wrapper's Info.plist).
  ReadServerSettings(&run);
  // Look at the desktop display and the X server programs, choose the mode and log it.
  if (!ChooseServerMode(&run)) return 1;
  // Take the display's lock file.
  if (!ClaimDisplayLock(&run)) return 1;
  // Make the display behind ready: the desktop as probed, or an inner server started.
  if (!PrepareDisplayBehind(&run)) return EndRun(&run, 1);
  // Listen on :N, now that it can serve.
  if (!ListenOnOwnDisplay(&run)) return EndRun(&run, 1);
  // Relay this user's clients until a quit signal or the inner server's end.
  const int status = RelayUntilEnd(&run);
  // Stop the inner server, remove the socket and lock, and end.
  return EndRun(&run, status);
}
