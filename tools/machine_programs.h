// The programs of this machine that a bundle is made with: its X server and its Wine.
#ifndef QUILLON_TOOLS_MACHINE_PROGRAMS_H_
#define QUILLON_TOOLS_MACHINE_PROGRAMS_H_

#include <string>

// The X server chosen for the bundle, or why none can be.
struct X11Choice {
  std::string server;  // the server program's path
  std::string error;   // "" when a server was found
};

// Returns the X server for choice (auto, xvfb, xephyr or an absolute path): auto takes Xephyr
// when onDesktop and it is on PATH, Xvfb otherwise.
X11Choice ChooseX11Server(const std::string& choice, bool onDesktop);

// Returns true when DISPLAY or WAYLAND_DISPLAY is set and not empty.
bool IsOnDesktop();

// Returns the Wine program wineboot runs with: QUILLON_WINE when set, Debian's 64-bit loader
// when Wine has no 32-bit part, else wine on PATH; "" when there is none.
std::string FindWine();

#endif  // QUILLON_TOOLS_MACHINE_PROGRAMS_H_
