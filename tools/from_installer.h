// The bundle maker's way from an installer to a bundle: the installer run through the bundle's
// own Brackenfold, then the programs it installed offered as the bundle's program.
#ifndef QUILLON_TOOLS_FROM_INSTALLER_H_
#define QUILLON_TOOLS_FROM_INSTALLER_H_

#include <string>
#include <vector>

#include "tools/programs_command.h"

// Where the candidates come from, as the messages begin: "the installer installed 2 programs".
inline constexpr char kFoundByInstaller[] = "the installer installed";

// Returns the Brackenfold command that runs setup in the bundle at bundleApp, without its dialog,
// handing it words as the installer's own ("" for none); the shell execs Brackenfold, so that
// the shell's ID is Brackenfold's.
std::string ComposeRunInstallerCommand(const std::string& bundleApp, const std::string& setup,
                                       const std::string& words);

// Returns the zenity list dialog command that offers the candidates for the bundle bundleName
// and writes the chosen path into outFile; found says where they come from.
std::string ComposeProgramListDialogCommand(const std::string& bundleName,
                                            const std::vector<ListedProgram>& candidates,
                                            const std::string& outFile,
                                            const std::string& found = kFoundByInstaller);

// Returns the command line that makes path the program of the bundle at bundleApp, with the
// set-program options given (such as --flags WORDS and --quick), each word quoted where the
// shell needs it.
std::string ComposeSetProgramLine(const std::string& bundleApp, const std::string& path,
                                  const std::vector<std::string>& options);

// Returns what is printed when the choice among several candidates is left to the user: the
// list as "programs" prints it, then a set-program line for each.
std::string DescribeProgramChoice(const std::string& bundleApp,
                                  const std::vector<ListedProgram>& candidates,
                                  const std::vector<std::string>& options,
                                  const std::string& found = kFoundByInstaller);

// Offers the candidates in a list dialog when this machine has a desktop with zenity (saying so
// on standard error in one line), using a scratch file in workFolder; returns the chosen path,
// or "" when no dialog could be shown or none was chosen.
std::string ChooseProgramInDialog(const std::string& bundleName,
                                  const std::vector<ListedProgram>& candidates,
                                  const std::string& workFolder,
                                  const std::string& found = kFoundByInstaller);

#endif  // QUILLON_TOOLS_FROM_INSTALLER_H_
