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

// Copies the launchers and companions into contents, executable; returns false when one fails.
bool CopyCarriedFiles(const CarriedFiles& files, const std::string& contents);

// Makes the X11 application: a link named QVX11Server to server, the marker, and the engine's
// link to its libraries; returns false when one fails.
bool MakeX11Application(const std::string& contents, const std::string& server);

#endif  // QUILLON_TOOLS_BUNDLE_ASSEMBLY_H_
