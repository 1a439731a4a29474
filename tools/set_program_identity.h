// `quillon-bundle set-program`: the Info.plist edit, then the new program's icon and version.
#ifndef QUILLON_TOOLS_SET_PROGRAM_IDENTITY_H_
#define QUILLON_TOOLS_SET_PROGRAM_IDENTITY_H_

#include <string>
#include <vector>

#include "tools/carried_files.h"

// Runs set-program with the words after its name, then writes the bundle's icon files and
// identity keys from the program it set and warns about its DLLs and architecture, before the
// line that says how to start it; returns set-program's exit status, or 1 when the icon and
// version could not be written (the program is set all the same, and it says so).
int RunSetProgramWithIdentity(const std::vector<std::string>& words, const CarriedFiles& carried);

#endif  // QUILLON_TOOLS_SET_PROGRAM_IDENTITY_H_
