/*
 * Reports how the bundle's X11 server would serve a run started from this environment.
 * CheckX11Mode first looks at the server program without following it; a link means the mode
 * settings are not read at all, so it warns and stops there. Otherwise ChooseModeHere picks the
 * mode from infoPlist and the facts it gathers, WhatTheModeShows puts the outcome into words, and
 * the screen setting is checked on its own.
 */
#include "checker/x11_mode_check.h"

#include <sys/stat.h>

#include "bundle/bundle_layout.h"
#include "bundle/x11_settings.h"
#include "checker/x11_check.h"
#include "x11_server/x11_findings.h"
#include "x11_server/x11_mode.h"

namespace {

// Returns the mode a run takes and what it shows, in a few words.
std::string WhatTheModeShows(const ModeChoice& choice, const X11Findings& findings) {
  // An X11Mode value outside these cases falls through to the empty return.
  switch (choice.mode) {
    case X11Mode::kDesktop:
      return "desktop mode: the program's windows are ordinary windows of the desktop display " +
             findings.desktopDisplay;
    case X11Mode::kBoxed:
      return "boxed mode: the program shows inside one Xephyr window (" + choice.program +
             ") on the desktop display " + findings.desktopDisplay;
    case X11Mode::kHidden:
      return "hidden mode: the program runs on a screen of Xvfb (" + choice.program + ") that nobody sees";
    case X11Mode::kProgram:
      return "the X server " + choice.program + ": the program runs on it";
  }
  return "";
}

// Returns the bundle folder of the MacOS folder macos: macos without "/Contents/MacOS".
std::string BundleOf(const std::string& macos) {
  const std::string tail = std::string("/Contents") + kMacOSTail;
  // The size test keeps a macos that is only the tail, or shorter, from being cut; any macos not
  // ending in the tail comes back unchanged.
  if (macos.size() > tail.size() && macos.compare(macos.size() - tail.size(), tail.size(), tail) == 0) {
    return macos.substr(0, macos.size() - tail.size());
  }
  return macos;
}

}  // namespace

std::vector<Finding> CheckX11Mode(const std::string& macos, const std::string& x11App,
                                  const std::string& infoPlist) {
  std::vector<Finding> findings;
  const std::string server = X11ServerProgramPath(macos, x11App);
  std::string target;
  // Only a link stops the check here; a missing or dangling server program does not.
  if (ReadLinkState(server, &target) == LinkState::kLink) {
    findings.push_back({Severity::kWarning, kAreaX11,
                        "the X11 server program is a link to " + target +
                            ", as bundles were made before QVX11Server was the project's own: it serves the "
                            "display itself, reads no mode setting, and other users of this machine can reach it",
                        "give the bundle this build's QVX11Server: quillon-bundle refresh \"" + BundleOf(macos) + "\""});
    return findings;
  }

  X11Findings facts;
  const ModeChoice choice = ChooseModeHere(infoPlist, -1, &facts);
  const Setting mode = ReadSetting(kX11ModeVariable, kX11ModeKey, infoPlist, kDefaultX11Mode);
  if (choice.works) {
    findings.push_back({Severity::kNote, kAreaX11,
                        "a run started here takes " + WhatTheModeShows(choice, facts) + " (" + choice.reason + ")",
                        ""});
  } else {
    // A setting naming a known mode only warns, since another environment may serve it; one
    // CanonicalModeName cannot name is an error with no fix offered.
    const bool named = !CanonicalModeName(mode.value).empty();
    findings.push_back({named ? Severity::kWarning : Severity::kError, kAreaX11,
                        "a run started here would fail: " + choice.failure,
                        named ? "a run from a desktop session, or with another mode, may work" : ""});
  }
  const Setting screen = ReadSetting(kX11ScreenVariable, kX11ScreenKey, infoPlist, kDefaultX11Screen);
  std::string screenWarning;
  // Only the warning is used; the chosen screen is not needed here.
  ChooseScreen(screen, &screenWarning);
  if (!screenWarning.empty()) {
    findings.push_back({Severity::kWarning, kAreaX11, screenWarning,
                        "write the screen as WIDTHxHEIGHTxDEPTH, such as " + std::string(kDefaultX11Screen)});
  }
  return findings;
}
