// The bundle maker's options: reading them from the command line and checking them, as text.
#ifndef QUILLON_TOOLS_MAKE_OPTIONS_H_
#define QUILLON_TOOLS_MAKE_OPTIONS_H_

#include <optional>
#include <string>
#include <vector>

// How long an installer may run before the tool ends its run: 30 minutes.
inline constexpr double kDefaultInstallerSeconds = 1800;

// What the maker was asked to build.
struct MakeOptions {
  std::string program;            // the Windows program to copy in; "" for a bundle without one
  std::string exe;                // with a folder or archive as program: the program's path in it
  std::string installer;          // an installer to run in the new bundle; "" for none
  bool unattended = false;        // run the installer with its kind's silent switches
  std::optional<std::string> installerArgs;  // the maker's own words for the installer instead
  double installerSeconds = kDefaultInstallerSeconds;  // the bound on the installer's run
  bool installerBoundGiven = false;
  std::string name;               // the bundle's name, without ".app"
  std::string dest = ".";         // the folder NAME.app goes into
  std::string installDir;         // the program's folder below drive_c
  std::string workdir;            // the working folder below drive_c
  std::string flags;              // extra words for the program's command line
  bool quick = true;              // "Quick X11 Kill Shutdown"
  std::string x11 = "auto";       // auto, desktop, boxed, hidden (xvfb, xephyr) or an absolute path
  std::string x11Screen;          // WxHxD of a server of the bundle's own; "" for its default
  std::string engine = "Ambergate";
  std::string prefixFrom;         // a Wine prefix to copy; "" to create one with wineboot
  bool linkPrefix = false;
  bool desktop = false;
  std::string desktopFolder;
  bool force = false;
};

// What reading the command line gave.
struct ParsedMakeOptions {
  MakeOptions options;
  bool help = false;        // --help: print the usage and end with status 0
  bool showUsage = false;   // print the usage on standard error before the error
  std::string error;        // "" when the words were understood
};

// Returns the options the words name (the words after the tool's own name).
ParsedMakeOptions ParseMakeOptions(const std::vector<std::string>& words);

// Returns the file name of path: the text after its last "/".
std::string BaseName(const std::string& path);

// Returns why the X11 options cannot be written: a mode that --x11 does not know, a server path
// that Info.plist cannot hold as written, a screen that is no WIDTHxHEIGHTxDEPTH; "" when they can.
std::string X11OptionsRefusal(const MakeOptions& options);

// Fills in the defaults that follow from the others (the name from the program, the install
// folder from the name, the working folder from the install folder) and returns why the options
// cannot make a bundle; "" when they can. Checks text only; the program's file is looked at by
// the caller. *showUsage is set when the usage should precede the message.
std::string CompleteMakeOptions(MakeOptions* options, bool* showUsage);

// Returns the program's path below drive_c: installDir + "/" + exe, or without exe the
// program's file name.
std::string ProgramPathBelowDriveC(const MakeOptions& options);

// Returns the warning printed when the engine requirement will be shown with XML entities; "" when not.
std::string EngineEntityWarning(const std::string& engine);

#endif  // QUILLON_TOOLS_MAKE_OPTIONS_H_
