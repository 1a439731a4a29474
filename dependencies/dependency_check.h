// The one call for a bundle maker or checker: the lines about a program's DLLs and its
// architecture, looked up with this machine's Wine (its builtin folders and its loaders).
#ifndef QUILLON_DEPENDENCIES_DEPENDENCY_CHECK_H_
#define QUILLON_DEPENDENCIES_DEPENDENCY_CHECK_H_

#include <string>
#include <vector>

#include "dependencies/dependency_messages.h"

// Returns the lines about program (a Unix path) in the prefix whose C: drive is driveC ("" when
// there is none yet), as DescribeDependencies gives them; none when nothing is wrong.
std::vector<DependencyMessage> CheckProgramDependencies(const std::string& program, const std::string& driveC);

#endif  // QUILLON_DEPENDENCIES_DEPENDENCY_CHECK_H_
