// The programs of this machine that a bundle is made with: its X server and its Wine.
#ifndef QUILLON_TOOLS_MACHINE_PROGRAMS_H_
#define QUILLON_TOOLS_MACHINE_PROGRAMS_H_

#include <string>


// Returns what this machine lacks for the bundle's X11 server in mode (a mode's own name, as
// CanonicalModeName gives it), as a note with the fix: Xvfb, which hidden mode and auto
// without a desktop start, Xephyr, which boxed mode starts, or the server a path names; ""
// when nothing is missing (desktop mode starts no server of its own). The bundle may be opened
// on another machine, so this is a note, not a refusal.
std::string X11ServerNote(const std::string& mode);

// Returns the Wine program wineboot runs with: QUILLON_WINE when set, Debian's 64-bit loader
// when Wine has no 32-bit part, else wine on PATH; "" when there is none.
std::string FindWine();

#endif  // QUILLON_TOOLS_MACHINE_PROGRAMS_H_
