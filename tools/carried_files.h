// Where the tool finds what it copies into a bundle: the launchers, the Linux companions and
// the project's own icon.
#ifndef QUILLON_TOOLS_CARRIED_FILES_H_
#define QUILLON_TOOLS_CARRIED_FILES_H_

#include <string>

// The programs a bundle gets from this machine.
struct CarriedFiles {
  std::string valnor;
  std::string brackenfold;
  std::string companions;  // the folder that holds pidof and wine
  std::string x11Server;   // the bundle's X11 server program, QVX11Server
  std::string icons;       // the folder that holds Quillon.icns and Quillon.png
};

// The file beside the tool in the build folder that names the built launchers and companions.
inline constexpr char kCarriedPathsFile[] = "quillon-bundle.paths";

// Returns the files that pathsText ("name=value" lines for valnor, brackenfold, companions,
// x11server, icons)
// names; a missing name leaves its field empty.
CarriedFiles ParseCarriedPaths(const std::string& pathsText);

// Returns the files an installed tool in toolFolder carries: toolFolder + "/../share/quillon/...".
CarriedFiles InstalledCarriedFiles(const std::string& toolFolder);

// Returns the folder the running tool lies in, links resolved, from its invocation path
// (searched on PATH when it holds no "/"); "" when it cannot be found.
std::string ToolFolder(const std::string& invocationPath);

// Returns the carried files for the tool in toolFolder: from quillon-bundle.paths beside it
// when that file is there (the build folder), else from the install prefix.
CarriedFiles FindCarriedFiles(const std::string& toolFolder);

#endif  // QUILLON_TOOLS_CARRIED_FILES_H_
