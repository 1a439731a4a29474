// What a start of QVX11Server finds on this machine before it chooses its mode: the desktop
// display it inherited and whether it answers, and the X server programs. The bundle checker
// calls the same functions to tell which mode a run here would take, and why.
#ifndef QUILLON_X11_SERVER_X11_FINDINGS_H_
#define QUILLON_X11_SERVER_X11_FINDINGS_H_

#include "x11_server/desktop_contact.h"
#include "x11_server/x11_mode.h"

// How long the desktop gets to answer the probe's connection setup.
inline constexpr double kDesktopProbeSeconds = 5;

// Returns the findings for setting on display ownDisplay: the desktop probed (DISPLAY,
// XAUTHORITY) only when the setting needs it, Xvfb and Xephyr looked up on PATH, and whether a
// path setting names an executable file. Fills *desktop for the relay when it was probed.
X11Findings FindX11Facts(const Setting& setting, int ownDisplay, DisplayContact* desktop);

// Returns the choice a run with the current environment would take on ownDisplay (-1 when none
// is chosen yet), reading the mode from the environment and infoPlist as QVX11Server does (the
// checker's question).
ModeChoice ChooseModeHere(const std::string& infoPlist, int ownDisplay, X11Findings* findings);

#endif  // QUILLON_X11_SERVER_X11_FINDINGS_H_
