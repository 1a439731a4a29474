// The settings of the bundle's X11 server, read at each start: how it serves the bundle's
// display (its mode) and the screen of a server of its own. Named once for the bundle maker
// that writes them, the server that reads them and the checker that explains them.
#ifndef QUILLON_BUNDLE_X11_SETTINGS_H_
#define QUILLON_BUNDLE_X11_SETTINGS_H_

#include <string>

// The Info.plist keys (string values), and the environment variables that override them for
// one run.
inline constexpr char kX11ModeKey[] = "Quillon X11 Mode";
inline constexpr char kX11ScreenKey[] = "Quillon X11 Screen";
inline constexpr char kX11ModeVariable[] = "QUILLON_X11_MODE";
inline constexpr char kX11ScreenVariable[] = "QUILLON_X11_SCREEN";

// The screen of a server of the bundle's own when no setting names one: width x height x depth.
inline constexpr char kDefaultX11Screen[] = "1920x1080x24";

// How the bundle's display is served.
enum class X11Mode {
  kAuto,        // the desktop when one answers, else hidden
  kDesktop,     // through the desktop display the launcher was started with
  kBoxed,       // a nested server in a window of its own on the desktop (Xephyr)
  kHidden,      // a server without any screen (Xvfb)
  kServerPath,  // an X server program the bundle maker named by its path
  kUnknown      // a setting that names none of these
};

// A mode setting as read: the mode, and the server program for kServerPath.
struct X11ModeSetting {
  X11Mode mode = X11Mode::kAuto;
  std::string serverPath;
};

// Returns the mode that text names: "auto" (and the empty text), "desktop", "boxed", "hidden",
// the older names "xvfb" (hidden) and "xephyr" (boxed), or an absolute path (kServerPath);
// kUnknown for anything else.
X11ModeSetting ParseX11Mode(const std::string& text);

// Returns the setting's text as it is written into Info.plist: the mode's own name, or the path.
std::string X11ModeText(const X11ModeSetting& setting);

// Returns true when text is a screen of the form WIDTHxHEIGHTxDEPTH, each a decimal number
// without sign or leading zero, width and height from 1 to 32767, depth one of 8, 16, 24 and 30.
bool IsX11Screen(const std::string& text);

#endif  // QUILLON_BUNDLE_X11_SETTINGS_H_
