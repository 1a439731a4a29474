// Brackenfold's command-line words, which the bundle tool composes and Brackenfold reads, and
// which installers Brackenfold runs through msiexec.
#ifndef QUILLON_BUNDLE_INSTALLER_ARGUMENTS_H_
#define QUILLON_BUNDLE_INSTALLER_ARGUMENTS_H_

#include <string>

// The argument that names the installer and skips the dialog: "--installer PATH" or
// "--installer=PATH".
inline constexpr char kInstallerArgument[] = "--installer";

// The argument that hands the installer its words: "--installer-args WORDS" or
// "--installer-args=WORDS".
inline constexpr char kInstallerArgsArgument[] = "--installer-args";

// Returns true when path's name ends in ".msi" in any letter case: a Windows Installer package,
// which Wine runs through its msiexec as Windows does.
bool IsMsiPackageName(const std::string& path);

#endif  // QUILLON_BUNDLE_INSTALLER_ARGUMENTS_H_
