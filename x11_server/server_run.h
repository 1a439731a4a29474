// The steps of one QVX11Server run, in the order main takes them; each logs its own failure.
#ifndef QUILLON_X11_SERVER_SERVER_RUN_H_
#define QUILLON_X11_SERVER_SERVER_RUN_H_

#include <string>

#include "x11_server/desktop_contact.h"
#include "x11_server/display_claim.h"
#include "x11_server/inner_server.h"
#include "x11_server/relay.h"
#include "x11_server/x11_mode.h"

// What a run knows and holds.
struct ServerRun {
  std::string ownDisplay;  // ":N"
  int number = -1;         // N
  Setting mode;
  Setting screenSetting;
  ScreenSize screen;
  X11Findings findings;
  ModeChoice choice;
  DisplayContact behind;   // where each client's connection goes
  InnerServer inner;
  DisplayClaim claim;
  RelayLimits limits;
};

// The most open files the server asks for: two a client, and the descriptors on their way.
inline constexpr unsigned long kWantedOpenFiles = 65536;

// Raises this process's open-file limit towards its hard limit (at most kWantedOpenFiles); a
// refusal leaves it as it was, and accepting waits when the limit is reached.
void RaiseOpenFileLimit();

// Takes :N from the one argument; false (with a usage line) for anything else.
bool ReadDisplayArgument(int argc, char** argv, ServerRun* run);

// Reads the mode and the screen from the environment and ../Info.plist, logging a screen that
// is no screen.
void ReadServerSettings(ServerRun* run);

// Probes what the mode needs, chooses it and logs the choice with its reason; false (with the
// failure line) when the mode cannot work.
bool ChooseServerMode(ServerRun* run);

// Takes the lock file of :N; false (with a line) when a live process holds the display.
bool ClaimDisplayLock(ServerRun* run);

// Makes the display behind ready: the desktop's contact as probed, or the inner server started
// and its contact made with its cookie; false (with a line) when that fails.
bool PrepareDisplayBehind(ServerRun* run);

// Listens on :N's socket and abstract name; false (with a line) when it cannot.
bool ListenOnOwnDisplay(ServerRun* run);

// Relays until a quit signal (status 0) or the inner server's end (status 1); logs why it ended.
int RelayUntilEnd(ServerRun* run);

// Stops the inner server, closes and removes :N's socket and lock; returns status.
int EndRun(ServerRun* run, int status);

#endif  // QUILLON_X11_SERVER_SERVER_RUN_H_
