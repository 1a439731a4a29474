// quillon-bundle refresh: gives a made bundle this build's launchers and companions, leaving its
// program, its Wine prefix and its settings as they are.
#ifndef QUILLON_TOOLS_REFRESH_COMMAND_H_
#define QUILLON_TOOLS_REFRESH_COMMAND_H_

#include <string>
#include <vector>

#include "tools/carried_files.h"

// Returns the X11 mode setting that keeps a bundle's old X server, whose QVX11Server was a link
// to linkTarget: "" for Debian's Xvfb and Xephyr and for a relative target (auto then serves the
// desktop, or a hidden server without one), the target's path for any other server.
std::string ModeKeepingOldServer(const std::string& linkTarget);

// Runs refresh with the words after its name: BUNDLE.app [--x11 MODE] [--x11-screen WxHxD].
// While it works it holds the bundle's claim, so no launcher of the bundle can start; it refuses,
// changing nothing, while a launcher of the bundle runs. Returns 0 when done, 1 when refused or
// failed, 2 for bad usage.
int RunRefreshCommand(const std::vector<std::string>& words, const CarriedFiles& carried);

#endif  // QUILLON_TOOLS_REFRESH_COMMAND_H_
