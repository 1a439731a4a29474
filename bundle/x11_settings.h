// The settings of the bundle's X11 server, read at each start: how it serves the bundle's
// display (its mode) and the screen of a server of its own. Named once for the bundle maker
// that writes them, the server that reads them and the checker that explains them.
#ifndef QUILLON_BUNDLE_X11_SETTINGS_H_
#define QUILLON_BUNDLE_X11_SETTINGS_H_

// The Info.plist keys (string values), and the environment variables that override them for
// one run.
inline constexpr char kX11ModeKey[] = "Quillon X11 Mode";
inline constexpr char kX11ScreenKey[] = "Quillon X11 Screen";
inline constexpr char kX11ModeVariable[] = "QUILLON_X11_MODE";
inline constexpr char kX11ScreenVariable[] = "QUILLON_X11_SCREEN";

// The mode when nothing sets one, and the screen of a hidden or boxed server when nothing sets
// one: width x height x depth.
inline constexpr char kDefaultX11Mode[] = "auto";
inline constexpr char kDefaultX11Screen[] = "1920x1080x24";

#endif  // QUILLON_BUNDLE_X11_SETTINGS_H_
