// The keys that give a bundle its identity for Finder and Launch Services: its identifier,
// display name, versions and icon.
#ifndef QUILLON_BUNDLE_MAKER_IDENTITY_H_
#define QUILLON_BUNDLE_MAKER_IDENTITY_H_

#include <optional>
#include <string>
#include <vector>

#include "bundle/identity_keys.h"
#include "pe/version_resource.h"

// The reverse-DNS start of every wrapper bundle's identifier.
inline constexpr char kBundleIdentifierPrefix[] = "org.quillon.wrapper.";

// The last part of Brackenfold.app's identifier, after its wrapper's.
inline constexpr char kInstallerIdentifierSuffix[] = ".brackenfold";

// One string key of Info.plist and its value.
struct PlistEntry {
  std::string key;
  std::string value;
};

// Returns the identifier of the bundle named bundleName: the prefix, then the name with every
// character outside A-Z a-z 0-9 and "-" made "-", and when any was, "-" and eight hex digits of
// the name's FNV-1a hash, so two names never share an identifier and one name always gets the
// same.
std::string BundleIdentifierFor(const std::string& bundleName);

// The versions a bundle gets when its program has no version resource, or it has no program
// yet: macOS's own first version.
inline constexpr char kDefaultShortVersion[] = "1.0";
inline constexpr char kDefaultBundleVersion[] = "1";

// Returns the identity keys of the bundle named bundleName whose icon file, in
// Contents/Resources, is iconFile: its identifier, display name, the versions (the defaults
// when none are known), the dictionary version "6.0" and the icon file.
std::vector<PlistEntry> WrapperIdentityKeys(const std::string& bundleName,
                                            const std::optional<BundleVersions>& versions,
                                            const std::string& iconFile);

// Returns the identity keys of the Brackenfold.app inside the bundle named bundleName, whose
// icon file, in its own Contents/Resources, is iconFile.
std::vector<PlistEntry> InstallerIdentityKeys(const std::string& bundleName,
                                              const std::string& iconFile);

#endif  // QUILLON_BUNDLE_MAKER_IDENTITY_H_
