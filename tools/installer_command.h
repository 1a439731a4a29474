// The bundle maker's way on from a bundle it made for an installer: the installer run through
// the bundle's own Brackenfold, the program it installed made the bundle's program with its
// icon and version, and the bundle checked.
#ifndef QUILLON_TOOLS_INSTALLER_COMMAND_H_
#define QUILLON_TOOLS_INSTALLER_COMMAND_H_

#include <string>
#include <vector>

#include "bundle_maker/exe_icon.h"
#include "tools/carried_files.h"
#include "tools/make_options.h"

// Runs options.installer with words (its own, "" for none) in the bundle at bundle (made
// without a program, in background mode) and waits until it has ended, at most
// options.installerSeconds: past that, ends Brackenfold's run as a quit does and says so. Then, with one program installed, makes it the bundle's program
// and prints wrapper-check's report; with several, offers them in a list dialog on a desktop,
// else prints them with a set-program line each; with none, says so. The shutdown mode of
// options is the bundle's in the end. Returns the exit status: 0 when the bundle can launch or
// the choice is left to the user, 1 otherwise.
int FinishBundleFromInstaller(const MakeOptions& options, const std::string& words,
                              const std::string& bundle, const CarriedFiles& carried);

// Returns the set-program options that carry the maker's --workdir, --flags and shutdown mode.
std::vector<std::string> SetProgramOptionsFor(const MakeOptions& options);

// Returns where the project's own icon lies among the carried files.
DefaultIcon DefaultIconIn(const CarriedFiles& carried);

#endif  // QUILLON_TOOLS_INSTALLER_COMMAND_H_
