// Which way the bundle's X11 server would serve a run started here, and why: its mode setting,
// the desktop this check was started from, the X servers of this machine.
#ifndef QUILLON_CHECKER_X11_MODE_CHECK_H_
#define QUILLON_CHECKER_X11_MODE_CHECK_H_

#include <string>
#include <vector>

#include "checker/finding.h"

// Returns the findings on the X11 mode of the bundle whose MacOS folder is macos and whose X11
// app is x11App: the mode a run from this environment would take and why (a note), a run that
// would fail here with its fix (a warning, since another place may serve it; an error for a
// setting that names no mode), a screen setting that is no screen, and a server program that is
// a link to another X server, as bundles made before QVX11Server was the project's own have
// it (a warning: it reads no setting and lets other users reach the display).
std::vector<Finding> CheckX11Mode(const std::string& macos, const std::string& x11App,
                                  const std::string& infoPlist);

#endif  // QUILLON_CHECKER_X11_MODE_CHECK_H_
