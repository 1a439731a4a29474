// Where every file and folder of a wrapper bundle lies, relative to its Contents folder (or to
// the X11 application's folder): the one place these names are spelled for path composition.
// The launchers' shell command templates write some of them in their own shell form
// ("/$RESOFOLD/Logs/LastX11.log"); those texts stay as they are.
#ifndef QUILLON_BUNDLE_BUNDLE_LAYOUT_H_
#define QUILLON_BUNDLE_BUNDLE_LAYOUT_H_

#include <string>

// Below the Contents folder; each tail begins with "/" and is appended as text.
inline constexpr char kInfoPlistTail[] = "/Info.plist";
inline constexpr char kInstanceFileTail[] = "/.AlreadyRunningPID";
inline constexpr char kMacOSTail[] = "/MacOS";
inline constexpr char kResourcesTail[] = "/Resources";
inline constexpr char kLogsTail[] = "/Resources/Logs";
inline constexpr char kProgramsBaselineTail[] = "/Resources/ProgramsBaseline.txt";
inline constexpr char kSharedSupportTail[] = "/SharedSupport";
inline constexpr char kX11LinkTail[] = "/SharedSupport/X11";
inline constexpr char kEngineBinTail[] = "/SharedSupport/Ambergate/bin";
inline constexpr char kEngineProgramTail[] = "/SharedSupport/Ambergate/bin/wine";
inline constexpr char kEngineSupportTail[] = "/SharedSupport/Ambergate/support";
inline constexpr char kWinePrefixTail[] = "/SharedSupport/Ambergate/support/default";
inline constexpr char kDriveCTail[] = "/SharedSupport/Ambergate/support/default/drive_c";
// The Windows C: drive inside a Wine prefix.
inline constexpr char kDriveCInPrefixTail[] = "/drive_c";
inline constexpr char kBrackenfoldAppTail[] = "/Brackenfold.app";
inline constexpr char kBrackenfoldInfoPlistTail[] = "/Brackenfold.app/Contents/Info.plist";
inline constexpr char kBrackenfoldMacOSTail[] = "/Brackenfold.app/Contents/MacOS";
inline constexpr char kBrackenfoldResourcesTail[] = "/Brackenfold.app/Contents/Resources";

// The launchers' places, which are also the suffixes each removes from its own invocation path.
inline constexpr char kValnorSuffix[] = "/MacOS/Valnor";
inline constexpr char kBrackenfoldSuffix[] = "/Brackenfold.app/Contents/MacOS/Brackenfold";

// Below the MacOS folder.
inline constexpr char kScratchFileTail[] = "/QVTempfile";
inline constexpr char kPidofTail[] = "/pidof";
inline constexpr char kBeforeSnapshotTail[] = "/../.firstpidfile";
inline constexpr char kAfterSnapshotTail[] = "/../.secondpidfile";

// The logs' names inside the logs folder: the X11 server's, the engine's, and the log of
// wineboot when the bundle maker created the prefix.
inline constexpr char kX11LogName[] = "LastX11.log";
inline constexpr char kWineLogName[] = "LastWine.log";
inline constexpr char kWinebootLogName[] = "wineboot.log";

// The X11 application: the marker directly inside its folder, and below that folder its server
// program and its libraries. A bundle maker names the application kDefaultX11AppName.
inline constexpr char kX11MarkerName[] = ".X11location";
inline constexpr char kX11ServerInAppTail[] = "/Contents/MacOS/QVX11Server";
inline constexpr char kX11LibrariesInAppTail[] = "/Contents/SharedSupport/X11";
inline constexpr char kDefaultX11AppName[] = "QVX11.app";

// Returns macos + "/.." + tail: a place below the Contents folder reached from the MacOS folder,
// as the operations that take only the program folder compose it.
std::string FromMacOS(const std::string& macos, const std::string& contentsTail);

// Returns the X11 server program's path, macos + "/" + x11App + "/Contents/MacOS/QVX11Server".
std::string X11ServerProgramPath(const std::string& macos, const std::string& x11App);

// Returns the X11 libraries folder inside the X11 app, macos + "/" + x11App + "/Contents/SharedSupport/X11".
std::string X11LibrariesPath(const std::string& macos, const std::string& x11App);

#endif  // QUILLON_BUNDLE_BUNDLE_LAYOUT_H_
