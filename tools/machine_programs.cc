/*
 * Gives a note naming the first program the chosen X11 mode lacks on this machine, and picks the
 * Wine program to run.
 */
#include "tools/machine_programs.h"

#include <cstdlib>

#include "platform/programs.h"
#include "x11_server/x11_mode.h"

namespace {

// An empty value counts as unset, so QUILLON_WINE="" falls through to the search.
bool IsSetAndNotEmpty(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

}  // namespace

std::string X11ServerNote(const std::string& mode) {
  // Checks run in order and return at the first missing program. A mode that matches none of them
  // gives "".
  if ((mode == "auto" || mode == "hidden") && FindProgramOnPath("Xvfb").empty()) {
    return "this machine has no Xvfb, which the bundle's X11 server starts " +
           std::string(mode == "auto" ? "where no desktop display answers" : "in hidden mode") +
           " (" + kXvfbInstallHint + ")";
  }
  if (mode == "boxed" && FindProgramOnPath("Xephyr").empty()) {
    return std::string("this machine has no Xephyr, which the bundle's X11 server starts in boxed mode (") +
           kXephyrInstallHint + ")";
  }
  if (IsProgramMode(mode) && !IsExecutableFile(mode)) {
    return "the X server \"" + mode + "\" is no executable program on this machine";
  }
  return "";
}

std::string FindWine() {
  if (IsSetAndNotEmpty("QUILLON_WINE")) return std::getenv("QUILLON_WINE");
  // Debian's Wine without wine32: the 64-bit loader directly, as the engine adapter does.
  if (IsExecutableFile("/usr/lib/wine/wine64") && !IsExecutableFile("/usr/lib/wine/wine")) {
    // Reached only when the 64-bit loader is executable and the plain loader is not.
    return "/usr/lib/wine/wine64";
  }
  return FindProgramOnPath("wine");
}
