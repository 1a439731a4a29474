// Bringing a made bundle's identity up to date with its program: the icon files and the
// identity keys in Info.plist, as set-program needs when the program changes.
#ifndef QUILLON_BUNDLE_MAKER_IDENTITY_UPDATE_H_
#define QUILLON_BUNDLE_MAKER_IDENTITY_UPDATE_H_

#include <string>

#include "bundle/bundle_paths.h"
#include "bundle_maker/bundle_identity.h"

// Returns the bundle's name: the folder name of the bundle whose Contents folder is contents,
// without ".app".
std::string BundleNameOf(const std::string& contents);

// Writes the icon files of the bundle at paths for its program exe (a file on this machine; ""
// for none) and sets its identity keys: the versions and the icon file as the program gives
// them (the icon file taken out when no icon could be written), the identifier, display name
// and dictionary version added when missing (present ones stay, so Launch Services keeps
// knowing the bundle). The new
// Info.plist replaces the old only once libplist reads it whole and the launchers' reader reads
// their five settings as before. Returns "" when done, otherwise why Info.plist was left as it
// was; *identity tells what was written (its keys: those set, not those that stayed).
std::string UpdateBundleIdentity(const BundlePaths& paths, const std::string& exe,
                                 const DefaultIcon& defaultIcon, const std::string& workFolder,
                                 BundleIdentity* identity);

#endif  // QUILLON_BUNDLE_MAKER_IDENTITY_UPDATE_H_
