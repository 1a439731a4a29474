// The program's version for its bundle: the version resource of the .exe, read with pe/.
#ifndef QUILLON_BUNDLE_MAKER_EXE_VERSION_H_
#define QUILLON_BUNDLE_MAKER_EXE_VERSION_H_

#include <optional>
#include <string>

#include "pe/version_resource.h"

// Returns the versions Info.plist takes from the Windows program exe (its ProductVersion, else
// FileVersion, else the fixed versions); nothing, with why in *why, when it has no version
// resource that can be read or none with a version number in it ("0.0.0.0" names none).
std::optional<BundleVersions> ReadExeVersions(const std::string& exe, std::string* why);

#endif  // QUILLON_BUNDLE_MAKER_EXE_VERSION_H_
