#include "dependencies/dependency_walk.h"

#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <system_error>
#include <utility>

#include "engine/wine_log.h"
#include "pe/api_set_schema.h"
#include "pe/pe_imports.h"
#include "pe/pe_text.h"

namespace {

// A file found beside the program or in the prefix, waiting for its imports to be looked up.
struct Pending {
  PeImportTable imports;
  PeImportTable delayImports;
  std::vector<std::string> chain;  // from the program to this file
  bool delayed = false;
};

struct Walk {
  DependencyReport report;
  std::string programFolder;
  std::string systemFolder;
  std::map<std::string, std::string> besideProgram;  // by lower-case name
  std::map<std::string, std::string> inSystemFolder;
  WineBuiltins builtins;
  std::set<std::string> looked;  // lower-case names already looked up
  std::deque<Pending> queue;
  std::vector<std::pair<PeImportTable, std::vector<std::string>>> later;  // delay-load tables
  std::size_t filesRead = 0;
};

std::string FileNameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The loader adds ".dll" to a name without an extension.
std::string LookupName(const std::string& dll) {
  const std::string lower = LowerAscii(dll);
  return lower.find('.') == std::string::npos ? lower + ".dll" : lower;
}

// Looks for dll in one folder listing; returns true when a usable file of that name is there
// (added to what is found, and queued when it is not Wine's own), and notes a file that is there
// but cannot be used in *unusable.
bool TryFolder(Walk* walk, const std::map<std::string, std::string>& listing, const std::string& folder,
               DllSource place, const std::string& dll, const std::vector<std::string>& chain, bool delayed,
               std::vector<DependencyProblem>* unusable) {
  const auto entry = listing.find(LookupName(dll));
  if (entry == listing.end()) return false;
  const std::string path = folder + "/" + entry->second;
  if (walk->filesRead >= kWalkFileLimit) {
    walk->report.stoppedAtBound = true;
    walk->report.found.push_back({dll, place, path, chain, delayed});
    return true;
  }
  ++walk->filesRead;
  const PeReading reading = ReadPeFile(path);
  DependencyProblem problem;
  problem.dll = dll;
  problem.neededBy = chain;
  problem.path = path;
  problem.place = place;
  if (reading.problem != PeProblem::kNone) {
    problem.kind = DependencyProblemKind::kUnreadable;
    problem.why = reading.why;
    unusable->push_back(problem);
    return false;
  }
  if (place == DllSource::kPrefix && IsWineBuiltinFile(reading.file.bytes)) {
    walk->report.found.push_back({dll, DllSource::kWineInPrefix, path, chain, delayed});
    return true;
  }
  if (reading.file.headers.machine != walk->report.machine) {
    problem.kind = DependencyProblemKind::kWrongArchitecture;
    problem.machine = reading.file.headers.machine;
    unusable->push_back(problem);
    return false;
  }
  walk->report.found.push_back({dll, place, path, chain, delayed});
  std::vector<std::string> next = chain;
  next.push_back(dll);
  if (next.size() > kWalkDepthLimit) {
    walk->report.stoppedAtBound = true;
    return true;
  }
  walk->queue.push_back({ReadImports(reading.file), ReadDelayImports(reading.file), next, delayed});
  return true;
}

// Looks dll up where Wine looks, in its order, once for each name.
void LookUp(Walk* walk, const std::string& dll, const std::vector<std::string>& chain, bool delayed) {
  const std::string name = LookupName(dll);
  if (!walk->looked.insert(name).second) return;
  std::vector<DependencyProblem> unusable;
  bool found = TryFolder(walk, walk->besideProgram, walk->programFolder, DllSource::kProgramFolder, dll, chain,
                         delayed, &unusable) ||
               TryFolder(walk, walk->inSystemFolder, walk->systemFolder, DllSource::kPrefix, dll, chain, delayed,
                         &unusable);
  if (!found) {
    const auto builtin = walk->builtins.files.find(name);
    if (builtin != walk->builtins.files.end()) {
      walk->report.found.push_back({dll, DllSource::kWineBuiltin, builtin->second, chain, delayed});
      found = true;
    }
  }
  if (!found && IsApiSetName(name) && walk->builtins.apiSets) {
    const std::optional<std::string> host = ResolveApiSet(*walk->builtins.apiSets, name);
    if (host) {
      walk->report.found.push_back({dll, DllSource::kApiSet, *host, chain, delayed});
      found = true;
    }
  }
  // A file of the name that Wine passes by is an error only when Wine finds no other.
  for (DependencyProblem& problem : unusable) {
    problem.isNote = found || delayed;
    problem.foundElsewhere = found;
    walk->report.problems.push_back(problem);
  }
  if (found || !unusable.empty()) return;
  DependencyProblem missing;
  missing.dll = dll;
  missing.neededBy = chain;
  missing.isNote = delayed;
  missing.isApiSet = IsApiSetName(name);
  missing.runtime = RuntimeOfDll(dll);
  walk->report.problems.push_back(missing);
}

// Notes the damage of a file's import tables; the file is the last of chain.
void NoteDamage(Walk* walk, const Pending& pending) {
  for (const PeImportTable* table : {&pending.imports, &pending.delayImports}) {
    if (table->damage.empty()) continue;
    DependencyProblem problem;
    problem.kind = DependencyProblemKind::kDamagedImports;
    problem.dll = pending.chain.back();
    problem.neededBy.assign(pending.chain.begin(), pending.chain.end() - 1);
    problem.why = table->damage;
    problem.inDelayLoadTable = table == &pending.delayImports;
    problem.isNote = pending.delayed || problem.inDelayLoadTable;
    walk->report.problems.push_back(problem);
  }
}

// Looks up the imports of every queued file, breadth first; delay-load tables are kept for
// later unless the walk is already among delay-loaded DLLs.
void WorkThroughQueue(Walk* walk) {
  while (!walk->queue.empty()) {
    const Pending pending = std::move(walk->queue.front());
    walk->queue.pop_front();
    NoteDamage(walk, pending);
    for (const PeImportedDll& dll : pending.imports.dlls) LookUp(walk, dll.name, pending.chain, pending.delayed);
    if (pending.delayed) {
      for (const PeImportedDll& dll : pending.delayImports.dlls) LookUp(walk, dll.name, pending.chain, true);
    } else {
      walk->later.emplace_back(pending.delayImports, pending.chain);
    }
  }
}

}  // namespace

std::string SystemFolderFor(const std::string& driveC, std::uint16_t machine) {
  const std::string syswow64 = driveC + "/windows/syswow64";
  std::error_code error;
  if (machine == kMachineI386 && std::filesystem::is_directory(syswow64, error)) return syswow64;
  return driveC + "/windows/system32";
}

DependencyReport WalkDependencies(const std::string& program, const std::string& driveC,
                                  const std::vector<WineBuiltinFolder>& builtinFolders) {
  Walk walk;
  walk.report.program = FileNameOf(program);
  const PeReading reading = ReadPeFile(program);
  if (reading.problem != PeProblem::kNone) {
    walk.report.programProblem = reading.problem;
    walk.report.programWhy = reading.why;
    return walk.report;
  }
  walk.report.machine = reading.file.headers.machine;
  walk.programFolder = FolderOf(program);
  walk.besideProgram = ListFolderByLowerName(walk.programFolder);
  if (!driveC.empty()) {
    walk.systemFolder = SystemFolderFor(driveC, walk.report.machine);
    walk.inSystemFolder = ListFolderByLowerName(walk.systemFolder);
  }
  walk.builtins = ReadWineBuiltins(builtinFolders, walk.report.machine);
  walk.queue.push_back({ReadImports(reading.file), ReadDelayImports(reading.file), {walk.report.program}, false});
  WorkThroughQueue(&walk);
  // Then the delay-load imports, of the program and of every DLL it needs at start.
  const auto later = std::move(walk.later);
  for (const auto& [table, chain] : later) {
    for (const PeImportedDll& dll : table.dlls) LookUp(&walk, dll.name, chain, true);
  }
  WorkThroughQueue(&walk);
  return walk.report;
}
