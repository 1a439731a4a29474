// The words a person reads about a walk through a program's DLLs and about whether this
// machine's Wine runs its architecture: one line for each thing found wrong, saying which DLL,
// who needs it and what to do. wrapper-check shows the errors as errors, the bundle tool as
// warnings; notes (delay-loaded DLLs and the like) are never errors.
#ifndef QUILLON_DEPENDENCIES_DEPENDENCY_MESSAGES_H_
#define QUILLON_DEPENDENCIES_DEPENDENCY_MESSAGES_H_

#include <string>
#include <vector>

#include "dependencies/dependency_walk.h"
#include "dependencies/wine_architecture.h"

// One line for a person.
struct DependencyMessage {
  bool isError = true;  // false for a note
  std::string text;
};

// Returns the lines for the report and the architecture check, errors and notes in the order
// found: the program itself first, then its architecture, then each DLL.
std::vector<DependencyMessage> DescribeDependencies(const DependencyReport& report,
                                                    const ArchitectureCheck& architecture);

// Returns the chain of files that leads to dll, as "app.exe -> engine.dll -> dll".
std::string DescribeChain(const std::vector<std::string>& neededBy, const std::string& dll);

#endif  // QUILLON_DEPENDENCIES_DEPENDENCY_MESSAGES_H_
