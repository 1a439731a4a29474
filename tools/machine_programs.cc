#include "tools/machine_programs.h"

#include <cstdlib>

#include "platform/programs.h"

namespace {

bool IsSetAndNotEmpty(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

}  // namespace

std::string X11ServerNote(const X11ModeSetting& mode) {
  switch (mode.mode) {
    case X11Mode::kAuto:
      if (!FindProgramOnPath("Xvfb").empty()) return "";
      return "this machine has no Xvfb, which the bundle's X11 server starts where no desktop "
             "display answers (on Debian: apt-get install xvfb)";
    case X11Mode::kHidden:
      if (!FindProgramOnPath("Xvfb").empty()) return "";
      return "this machine has no Xvfb, which the bundle's X11 server starts in hidden mode (on "
             "Debian: apt-get install xvfb)";
    case X11Mode::kBoxed:
      if (!FindProgramOnPath("Xephyr").empty()) return "";
      return "this machine has no Xephyr, which the bundle's X11 server starts in boxed mode (on "
             "Debian: apt-get install xserver-xephyr)";
    case X11Mode::kServerPath:
      if (IsExecutableFile(mode.serverPath)) return "";
      return "the X server \"" + mode.serverPath + "\" is no executable program on this machine";
    case X11Mode::kDesktop:
    case X11Mode::kUnknown:
      break;
  }
  return "";
}

std::string FindWine() {
  if (IsSetAndNotEmpty("QUILLON_WINE")) return std::getenv("QUILLON_WINE");
  // Debian's Wine without wine32: the 64-bit loader directly, as the engine adapter does.
  if (IsExecutableFile("/usr/lib/wine/wine64") && !IsExecutableFile("/usr/lib/wine/wine")) {
    return "/usr/lib/wine/wine64";
  }
  return FindProgramOnPath("wine");
}
