/*
 * Builds paths below a bundle's MacOS folder by joining the layout's tails as plain text, with no
 * checking or normalising.
 */
#include "bundle/bundle_layout.h"

// For macos "/w/Contents/MacOS" and tail "/Resources", this gives
// "/w/Contents/MacOS/../Resources", left unresolved.
std::string FromMacOS(const std::string& macos, const std::string& contentsTail) {
  return macos + "/.." + contentsTail;
}

std::string X11ServerProgramPath(const std::string& macos, const std::string& x11App) {
  return macos + "/" + x11App + kX11ServerInAppTail;
}

std::string X11LibrariesPath(const std::string& macos, const std::string& x11App) {
  return macos + "/" + x11App + kX11LibrariesInAppTail;
}
