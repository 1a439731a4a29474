#include "tools/machine_programs.h"

#include <cstdlib>

#include "platform/programs.h"

namespace {

bool IsSetAndNotEmpty(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

}  // namespace

X11Choice ChooseX11Server(const std::string& choice, bool onDesktop) {
  if (choice == "auto") {
    if (onDesktop) {
      const std::string xephyr = FindProgramOnPath("Xephyr");
      if (!xephyr.empty()) return {xephyr, ""};
    }
    const std::string xvfb = FindProgramOnPath("Xvfb");
    if (xvfb.empty()) return {"", "no X server found (on Debian: apt-get install xvfb)"};
    return {xvfb, ""};
  }
  if (choice == "xvfb") {
    const std::string xvfb = FindProgramOnPath("Xvfb");
    if (xvfb.empty()) return {"", "Xvfb not found (on Debian: apt-get install xvfb)"};
    return {xvfb, ""};
  }
  if (choice == "xephyr") {
    const std::string xephyr = FindProgramOnPath("Xephyr");
    if (xephyr.empty()) return {"", "Xephyr not found (on Debian: apt-get install xserver-xephyr)"};
    return {xephyr, ""};
  }
  if (!choice.empty() && choice[0] == '/') {
    if (!IsExecutableFile(choice)) return {"", "the X server \"" + choice + "\" is not an executable program"};
    return {choice, ""};
  }
  return {"", "--x11 takes auto, xvfb, xephyr or an absolute path, not \"" + choice + "\""};
}

bool IsOnDesktop() { return IsSetAndNotEmpty("DISPLAY") || IsSetAndNotEmpty("WAYLAND_DISPLAY"); }

std::string FindWine() {
  if (IsSetAndNotEmpty("QUILLON_WINE")) return std::getenv("QUILLON_WINE");
  // Debian's Wine without wine32: the 64-bit loader directly, as the engine adapter does.
  if (IsExecutableFile("/usr/lib/wine/wine64") && !IsExecutableFile("/usr/lib/wine/wine")) {
    return "/usr/lib/wine/wine64";
  }
  return FindProgramOnPath("wine");
}
