/*
 * Writes a bundle's icon files into its Contents/Resources and builds the Info.plist identity keys
 * that go with them, for the wrapper bundle and for Brackenfold.app. MakeBundleIdentity calls
 * WriteBundleIcon first, then reads the program's versions and hands both results to
 * WrapperIdentityKeys. CFBundleIconFile is dropped afterwards when no icon file was placed, so the
 * keys do not name an absent file. Reasons for each fallback are gathered in one note, joined by
 * "; ".
 */
#include "bundle_maker/bundle_identity.h"

#include <filesystem>
#include <system_error>

#include "bundle/bundle_layout.h"
#include "bundle_maker/exe_version.h"

namespace fs = std::filesystem;

namespace {

// Returns keys without the entry of key.
std::vector<PlistEntry> Without(std::vector<PlistEntry> keys, const std::string& key) {
  // Takes keys by value so entries can be moved out rather than copied; every entry with a
  // matching key is dropped, not just the first.
  std::vector<PlistEntry> kept;
  for (PlistEntry& entry : keys) {
    if (entry.key != key) kept.push_back(std::move(entry));
  }
  return kept;
}

}  // namespace

std::string BundleIconFileName(const std::string& bundleName) { return bundleName + ".icns"; }

BundleIdentity MakeBundleIdentity(const std::string& contents, const std::string& bundleName,
                                  const std::string& exe, const DefaultIcon& defaultIcon,
                                  const std::string& workFolder) {
  BundleIdentity identity;
  const std::string resources = contents + kResourcesTail;
  std::error_code error;
  fs::create_directories(resources, error);
  const std::string icns = resources + "/" + BundleIconFileName(bundleName);
  const std::string png = resources + "/" + bundleName + ".png";
  identity.iconSource = WriteBundleIcon(exe, defaultIcon, icns, png, workFolder, &identity.note);
  // The suffix is added only when the program's icon was tried and failed; with exe ""
  // WriteBundleIcon leaves the note empty, so a bundle without a program gets no note here.
  if (identity.iconSource == BundleIconSource::kDefault && !identity.note.empty()) {
    identity.note += ", so the bundle shows the project's own icon";
  }
  if (identity.iconSource != BundleIconSource::kNone) identity.desktopIcon = png;

  std::optional<BundleVersions> versions;
  // Without a program no versions are read and no note is added; WrapperIdentityKeys then gives
  // "1.0" and "1".
  if (!exe.empty()) {
    std::string why;
    versions = ReadExeVersions(exe, &why);
    if (!versions) {
      identity.note += std::string(identity.note.empty() ? "" : "; ") + why + ", so the bundle's version is " +
                       std::string(kDefaultShortVersion);
    }
  }
  identity.hasVersion = versions.has_value();
  // The icon name passed here is the one the icns file was written under above, so
  // CFBundleIconFile names that file.
  identity.keys = WrapperIdentityKeys(bundleName, versions, BundleIconFileName(bundleName));
  if (identity.iconSource == BundleIconSource::kNone) {
    identity.keys = Without(identity.keys, kBundleIconFileKey);
  }
  return identity;
}

std::vector<PlistEntry> MakeInstallerIdentity(const std::string& contents,
                                              const std::string& bundleName,
                                              const DefaultIcon& defaultIcon,
                                              const std::string& workFolder) {
  const std::string resources = contents + kBrackenfoldResourcesTail;
  std::error_code error;
  fs::create_directories(resources, error);
  // The installer passes exe "", so it only ever gets the default icon under this fixed name, or
  // none; its note is discarded.
  const std::string icon = "Quillon.icns";
  std::string note;
  const BundleIconSource source = WriteBundleIcon("", defaultIcon, resources + "/" + icon,
                                                  resources + "/Quillon.png", workFolder, &note);
  std::vector<PlistEntry> keys = InstallerIdentityKeys(bundleName, icon);
  return source == BundleIconSource::kNone ? Without(keys, kBundleIconFileKey) : keys;
}
