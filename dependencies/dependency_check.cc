/*
 * Walks the program's DLLs through Wine's builtin folders and words the result.
 */
#include "dependencies/dependency_check.h"

#include "dependencies/dependency_walk.h"
#include "dependencies/wine_architecture.h"
#include "dependencies/wine_builtins.h"

std::vector<DependencyMessage> CheckProgramDependencies(const std::string& program, const std::string& driveC) {
  const DependencyReport report = WalkDependencies(program, driveC, FindWineBuiltinFolders());
  // Architecture is checked only when the program itself parsed; otherwise a default
  // ArchitectureCheck goes in, and DescribeDependencies returns before reading it.
  const ArchitectureCheck architecture = report.programProblem == PeProblem::kNone
                                             ? CheckWineRunsMachine(report.machine, FindWineLoaders())
                                             : ArchitectureCheck();
  return DescribeDependencies(report, architecture);
}
