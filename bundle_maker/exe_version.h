// The program's version for its bundle: the version resource of the .exe, read with pe/.
#ifndef QUILLON_BUNDLE_MAKER_EXE_VERSION_H_
#define QUILLON_BUNDLE_MAKER_EXE_VERSION_H_

#include <optional>
#include <string>

#include "pe/version_resource.h"

// Returns the versions Info.plist takes from the Windows program exe (its ProductVersion, else
// FileVersion, else the fixed versions); nothing when it cannot be read as a Windows program or
// has no version resource with a number in it.
std::optional<BundleVersions> ReadExeVersions(const std::string& exe);

#endif  // QUILLON_BUNDLE_MAKER_EXE_VERSION_H_
