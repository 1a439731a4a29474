// The DLLs a Windows program needs, followed through the places Wine looks for them: beside the
// program, in the prefix's system folder, among the DLLs this machine's Wine builds in (API sets
// through its schema). DLLs found beside the program or in the prefix are followed into their
// own imports; Wine's own are complete and are not. Delay-load imports are followed after all
// the others, so a DLL that something needs at start is never taken for an optional one.
#ifndef QUILLON_DEPENDENCIES_DEPENDENCY_WALK_H_
#define QUILLON_DEPENDENCIES_DEPENDENCY_WALK_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dependencies/wine_builtins.h"
#include "pe/pe_file.h"

// The most DLL files read in one walk, and the longest chain followed from the program.
inline constexpr std::size_t kWalkFileLimit = 512;
inline constexpr std::size_t kWalkDepthLimit = 32;

// Where a DLL was found.
enum class DllSource {
  kProgramFolder,  // beside the program
  kPrefix,         // in the prefix's system folder, a DLL installed there
  kWineInPrefix,   // in the prefix's system folder, one of Wine's own (it carries Wine's mark)
  kWineBuiltin,    // among the DLLs this machine's Wine builds in
  kApiSet,         // an API set that Wine's schema hosts
};

// A DLL found, with the chain of files that leads to it ("app.exe", "engine.dll"; the last is
// the one that imports it).
struct FoundDll {
  std::string name;  // as the importer names it
  DllSource source = DllSource::kWineBuiltin;
  std::string path;  // the file; for an API set, the DLL that hosts it
  std::vector<std::string> neededBy;
  bool delayLoaded = false;  // reached only through a delay-load import
};

// What is wrong with one DLL.
enum class DependencyProblemKind {
  kMissing,            // found nowhere
  kWrongArchitecture,  // a file of that name is there, built for another machine
  kUnreadable,         // a file of that name is there, but is no Windows DLL that can be read
  kDamagedImports,     // the import table of the program or of a DLL it needs is damaged
};

struct DependencyProblem {
  DependencyProblemKind kind = DependencyProblemKind::kMissing;
  std::string dll;                    // as the importer names it; for damaged imports, the
                                      // file whose table it is
  std::vector<std::string> neededBy;  // the chain from the program to the importer
  bool isNote = false;  // not an error: only delay-loaded, or Wine finds a good copy elsewhere
  bool foundElsewhere = false;  // for a file Wine passes by: it finds a good copy elsewhere
  bool isApiSet = false;
  std::string runtime;  // RuntimeOfDll's answer for a missing DLL; "" when it knows none
  std::string path;     // the file of the wrong architecture or that cannot be read
  DllSource place = DllSource::kProgramFolder;  // where that file lies
  std::uint16_t machine = 0;  // the machine that file is built for
  std::string why;            // why it cannot be read, or the damage ("damaged: ...")
  bool inDelayLoadTable = false;  // the damage is in the delay-load import table
};

// The outcome of a walk.
struct DependencyReport {
  std::string program;         // the program's file name
  PeProblem programProblem = PeProblem::kNone;
  std::string programWhy;      // why the program cannot be read
  std::uint16_t machine = 0;   // the program's machine
  std::vector<FoundDll> found;
  std::vector<DependencyProblem> problems;  // errors and notes, in the order met
  bool stoppedAtBound = false;              // kWalkFileLimit files read, or a chain too long
};

// Returns the prefix's system folder for programs of machine: drive_c/windows/syswow64 for a
// 32-bit program in a 64-bit prefix (one that has it), drive_c/windows/system32 otherwise.
std::string SystemFolderFor(const std::string& driveC, std::uint16_t machine);

// Walks the imports of the program file, looking in its folder, in the prefix whose C: drive is
// driveC ("" for none yet) and in Wine's builtin folders (FindWineBuiltinFolders() gives this
// machine's).
DependencyReport WalkDependencies(const std::string& program, const std::string& driveC,
                                  const std::vector<WineBuiltinFolder>& builtinFolders);

#endif  // QUILLON_DEPENDENCIES_DEPENDENCY_WALK_H_
