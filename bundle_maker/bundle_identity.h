// A bundle's identity as its maker writes it: the icon files in Contents/Resources, taken from
// the program or else the project's own, and the identity keys for Info.plist.
#ifndef QUILLON_BUNDLE_MAKER_BUNDLE_IDENTITY_H_
#define QUILLON_BUNDLE_MAKER_BUNDLE_IDENTITY_H_

#include <string>
#include <vector>

#include "bundle_maker/exe_icon.h"
#include "bundle_maker/identity.h"

// What MakeBundleIdentity wrote and found.
struct BundleIdentity {
  std::vector<PlistEntry> keys;  // the identity keys for Info.plist, in order
  std::string desktopIcon;       // the PNG for the desktop entry's Icon=; "" when none
  BundleIconSource iconSource = BundleIconSource::kNone;
  bool hasVersion = false;       // the program's version resource gave the versions
  std::string note;              // why the program's icon or version was not taken; "" when both were
};

// Returns the icns file name of the bundle named bundleName ("NAME.icns", in Contents/Resources).
std::string BundleIconFileName(const std::string& bundleName);

// Writes Contents/Resources/NAME.icns and NAME.png of the bundle whose Contents folder is
// contents from the program exe (a file on this machine; "" when the bundle has no program
// yet), else from defaultIcon, using workFolder for scratch files; returns the identity keys
// and what was written. CFBundleIconFile is left out when no icon file could be written.
BundleIdentity MakeBundleIdentity(const std::string& contents, const std::string& bundleName,
                                  const std::string& exe, const DefaultIcon& defaultIcon,
                                  const std::string& workFolder);

// Writes Brackenfold.app's icon (the project's own) into its Contents/Resources below the
// wrapper's contents; returns its identity keys (without CFBundleIconFile when the icon could
// not be copied).
std::vector<PlistEntry> MakeInstallerIdentity(const std::string& contents,
                                              const std::string& bundleName,
                                              const DefaultIcon& defaultIcon,
                                              const std::string& workFolder);

#endif  // QUILLON_BUNDLE_MAKER_BUNDLE_IDENTITY_H_
