// The steps that lay out a new wrapper bundle's files in its Contents folder, before its prefix.
#ifndef QUILLON_TOOLS_BUNDLE_ASSEMBLY_H_
#define QUILLON_TOOLS_BUNDLE_ASSEMBLY_H_

#include <string>
#include <vector>

#include "bundle_maker/identity.h"
#include "tools/carried_files.h"
#include "tools/make_options.h"

// Returns the wrapper's Info.plist: the bundle keys, the identity keys (values written with XML
// entities), the program keys (only with a program, written as set-program writes them), the
// engine requirement and the shutdown mode.
std::string WrapperInfoPlistText(const MakeOptions& options,
                                 const std::vector<PlistEntry>& identity = {});

// Returns the installer launcher's own Info.plist, with its identity keys.
std::string BrackenfoldInfoPlistText(const std::vector<PlistEntry>& identity = {});

// Writes text into path, replacing it; returns true when every byte was written.
bool WriteWholeFile(const std::string& path, const std::string& text);

// Creates the folders of a bundle below contents; returns false when one cannot be made.
bool MakeBundleFolders(const std::string& contents);

// Creates the folders of the X11 application kDefaultX11AppName below contents/MacOS; returns
// false when one cannot be made.
bool MakeX11AppFolders(const std::string& contents);

// Writes the empty marker that makes kDefaultX11AppName the bundle's X11 application; returns
// false when it cannot.
bool WriteX11Marker(const std::string& contents);

// One file a bundle carries from this build: where it comes from and where it goes.
struct CarriedCopy {
  std::string from;
  std::string to;
};

// The engine adapter's name in the companions folder.
inline constexpr char kEngineAdapterName[] = "/wine";

// Returns every file the bundle at contents carries from this build: the launchers, pidof, the
// engine adapter and the X11 server program of the X11 application x11App.
std::vector<CarriedCopy> CarriedCopies(const CarriedFiles& files, const std::string& contents,
                                       const std::string& x11App);

// Puts a copy of from at to, executable, through a file beside it renamed over it, so that
// whatever stood at to (a file, a link) is replaced whole or not at all; returns "" when done,
// otherwise why not (and nothing is left beside to).
std::string ReplaceWithCopy(const std::string& from, const std::string& to);

// Copies the launchers, the companions and the X11 server program into contents, executable;
// returns false when one fails.
bool CopyCarriedFiles(const CarriedFiles& files, const std::string& contents);

// Returns the message for the first file of this build that the bundle carries and that is
// missing; "" when all are there.
std::string MissingCarriedFile(const CarriedFiles& files);

// Makes the X11 application's marker and the engine's link to its libraries; returns false
// when one fails.
bool MakeX11Application(const std::string& contents);

#endif  // QUILLON_TOOLS_BUNDLE_ASSEMBLY_H_
