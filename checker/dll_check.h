// The DLLs the bundle's program needs, followed beside it, in the bundle's prefix and among this
// machine's Wine builtins, and whether this machine's Wine runs its architecture: each line that
// dependencies/ words becomes a finding of the DLLs area.
#ifndef QUILLON_CHECKER_DLL_CHECK_H_
#define QUILLON_CHECKER_DLL_CHECK_H_

#include <string>
#include <vector>

#include "bundle/bundle_paths.h"
#include "bundle/info_plist.h"
#include "checker/finding.h"
#include "dependencies/dependency_walk.h"
#include "dependencies/wine_architecture.h"
#include "dependencies/wine_builtins.h"

// Returns the findings for a walk and its architecture check: an error for each error line, a
// note for each note, one ok finding when nothing is wrong. A file that is no Windows program
// (an MS-DOS or 16-bit program, a script) or too large for the reader gives a note instead: its
// DLLs are not checked, and whether Wine runs it is for Wine to say. When withBuiltins is false
// (this machine's Wine builds in no DLLs for the program's machine), DLLs found nowhere are not
// listed one by one: a note says so, beside the architecture's error. A pure function.
std::vector<Finding> DllFindingsOf(const DependencyReport& report, const ArchitectureCheck& architecture,
                                   bool withBuiltins);

// Returns the findings for program (a Unix path) in the prefix whose C: drive is driveC, with
// the Wine builtin folders and loaders given.
std::vector<Finding> CheckProgramDlls(const std::string& program, const std::string& driveC,
                                      const std::vector<WineBuiltinFolder>& builtinFolders,
                                      const WineLoaders& loaders);

// Returns CheckProgramDlls with this machine's Wine builtin folders and loaders.
std::vector<Finding> CheckProgramDllsHere(const std::string& program, const std::string& driveC);

// Returns the findings for the bundle's program (drive_c + cmdLine); none when it is not a
// regular file, which the program check reports.
std::vector<Finding> CheckBundleDlls(const BundlePaths& paths, const LaunchConfig& config);

#endif  // QUILLON_CHECKER_DLL_CHECK_H_
