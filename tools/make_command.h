// The bundle maker, quillon-bundle's default command.
#ifndef QUILLON_TOOLS_MAKE_COMMAND_H_
#define QUILLON_TOOLS_MAKE_COMMAND_H_

#include <string>
#include <vector>

#include "tools/carried_files.h"

// Builds the bundle the words ask for beside its place and moves it there, so that no half
// bundle is left; returns the exit status (0 built or --help, 1 refused or failed).
int RunMakeCommand(const std::vector<std::string>& words, const CarriedFiles& carried);

#endif  // QUILLON_TOOLS_MAKE_COMMAND_H_
