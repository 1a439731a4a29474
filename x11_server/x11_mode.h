// Which way QVX11Server serves its display: the settings it reads at each start and the pure
// choice of a mode from them and from what it found on the machine, with a one-line reason.
#ifndef QUILLON_X11_SERVER_X11_MODE_H_
#define QUILLON_X11_SERVER_X11_MODE_H_

#include <string>

#include "bundle/x11_settings.h"
#include "x11_server/screen_setting.h"

// Where the mode and the screen are set (bundle/x11_settings.h names them): the environment
// variable (per run) wins over the key in the wrapper's Info.plist; without either, the
// default holds.

// The wrapper's Info.plist as seen from the server's working folder, Contents/MacOS.
inline constexpr char kWrapperInfoPlist[] = "../Info.plist";

// How to get the X servers that the hidden and boxed modes start.
inline constexpr char kXvfbInstallHint[] = "on Debian: apt-get install xvfb";
inline constexpr char kXephyrInstallHint[] = "on Debian: apt-get install xserver-xephyr";

// A setting's value and where it came from.
struct Setting {
  std::string value;
  std::string source;  // "QUILLON_X11_MODE", "Info.plist key \"Quillon X11 Mode\"" or "default"
};

// Returns the environment's value when it is set and not empty (source: the variable's name),
// else the Info.plist value when not empty (source: "Info.plist key \"KEY\""), else fallback
// (source: "default").
Setting ChooseSetting(const char* environmentValue, const std::string& plistValue,
                      const std::string& variable, const std::string& key,
                      const std::string& fallback);

// Returns ChooseSetting over the process's environment and infoPlist's string value of key.
Setting ReadSetting(const std::string& variable, const std::string& key,
                    const std::string& infoPlist, const std::string& fallback);

// The ways of serving the display.
enum class X11Mode {
  kDesktop,  // a relay to the desktop display
  kBoxed,    // Xephyr: a window on the desktop display, relayed
  kHidden,   // Xvfb: a screen nobody sees, relayed
  kProgram   // another X server program, relayed
};

// What the start found on this machine, as far as the mode needs it.
struct X11Findings {
  int ownDisplay = -1;          // the display this server serves (:N)
  std::string desktopDisplay;   // DISPLAY as inherited, "" when unset
  bool desktopAnswers = false;  // a connection to it completed the setup (answer Success)
  std::string desktopFinding;   // one phrase on it: ":0 answers", "DISPLAY is not set", ...
  std::string xvfb;             // Xvfb's full path, "" when not found
  std::string xephyr;           // Xephyr's full path, "" when not found
  bool programExecutable = false;  // the mode names an absolute path of an executable file
};

// The mode a start takes, or why none can work.
struct ModeChoice {
  bool works = false;
  X11Mode mode = X11Mode::kHidden;
  std::string program;  // the X server program to start (hidden, boxed, program modes)
  std::string reason;   // "mode auto: :0 answers", "mode boxed from QUILLON_X11_MODE: ..."
  std::string failure;  // when it cannot work: the cause and the fix, one line
};

// Returns the mode setting's own name: "auto", "desktop", "boxed" or "hidden" (any letter case;
// "xvfb" and "xephyr" are the older names of hidden and boxed), the setting itself when it is
// an absolute path, "" when it names no mode.
std::string CanonicalModeName(const std::string& setting);

// Returns true when the mode setting needs the desktop probed: auto, desktop, boxed or xephyr.
bool ModeNeedsDesktop(const std::string& setting);

// Returns true when value is the absolute path form of the mode setting.
bool IsProgramMode(const std::string& value);

// Returns the mode that setting and findings give: auto takes desktop when the desktop display
// answers, hidden otherwise; xvfb and xephyr are hidden and boxed; an absolute path is that
// program. Desktop and boxed need a desktop that answers, hidden needs Xvfb, boxed Xephyr, a
// path an executable file; otherwise works is false and failure says what to do.
ModeChoice ChooseX11Mode(const Setting& setting, const X11Findings& findings);

// Returns the log line (without the "QVX11Server: " head) that tells what :N serves and why,
// such as ":57 serves the desktop display :0 (mode auto: :0 answers)".
std::string DescribeChoice(const ModeChoice& choice, const X11Findings& findings,
                           const ScreenSize& screen);

// Returns the screen setting's size, and in *warning a line naming a value that is no screen
// (the default is then used); *warning is "" for a valid value.
ScreenSize ChooseScreen(const Setting& setting, std::string* warning);

#endif  // QUILLON_X11_SERVER_X11_MODE_H_
