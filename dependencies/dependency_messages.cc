/*
 * Turns a DependencyReport and an ArchitectureCheck into lines for a person. A program that could
 * not be read gives one error and nothing more; an architecture Wine cannot run gives an error;
 * each DLL problem then gives a line, an error unless the problem is a note; a walk cut at its
 * bounds adds a closing note. The helpers build the phrases for machine, place, reason, fix and
 * chain.
 */
#include "dependencies/dependency_messages.h"

#include "pe/pe_headers.h"

namespace {

// Returns a noun with the machine it is built for: "64-bit engine.dll", "DLL built for arm64".
std::string Qualified(std::uint16_t machine, const std::string& noun) {
  // Only the two x86 machines are named by word size before the noun; any other machine is named
  // after it.
  if (machine == kMachineI386 || machine == kMachineX86_64) return WordSizeNameOf(machine) + " " + noun;
  return noun + " built for " + MachineNameOf(machine);
}

// Returns what a file is, after "is": "a 32-bit DLL", "a program built for arm64".
std::string KindOf(std::uint16_t machine, const std::string& noun) { return "a " + Qualified(machine, noun); }

// Returns where a file of the walk lies, as words: "beside the program", "in the prefix's
// syswow64 folder".
std::string PlaceOf(const DependencyProblem& problem) {
  if (problem.place == DllSource::kProgramFolder) return "beside the program";
  // Example: "/p/drive_c/windows/syswow64/x.dll" gives the folder "/p/drive_c/windows/syswow64"
  // and so "syswow64". A path without a slash is used whole.
  const std::string folder = problem.path.substr(0, problem.path.rfind('/'));
  return "in the prefix's " + folder.substr(folder.rfind('/') + 1) + " folder";
}

// Returns name and the reason a reader gave: "x cannot be read: ...", "x is damaged: ...".
std::string StateOf(const std::string& name, const std::string& why) {
  // A reason starting with "cannot" joins with a space, any other with " is ": "x cannot be read",
  // "x is damaged: ...".
  return name + (why.compare(0, 6, "cannot") == 0 ? " " : " is ") + why;
}

std::string FixForMissing(const DependencyProblem& problem) {
  // The fixes are tried in order: a known runtime, then an API set, then copying the DLL.
  if (!problem.runtime.empty()) {
    return "it belongs to " + problem.runtime + ": install " + problem.runtime + " into the bundle's Wine prefix";
  }
  if (problem.isApiSet) return "this machine's Wine does not have this API set (a newer Wine may)";
  return "put " + problem.dll + " beside the program, or bring the program's whole folder (--program FOLDER)";
}

std::string Describe(const DependencyReport& report, const DependencyProblem& problem) {
  const std::string chain = " (" + DescribeChain(problem.neededBy, problem.dll) + ")";
  switch (problem.kind) {
    case DependencyProblemKind::kMissing:
      if (problem.isNote) {
        return problem.dll + " is missing" + chain + "; it is loaded only when needed, so only the parts of " +
               "the program that use it fail: " + FixForMissing(problem);
      }
      return problem.dll + " is missing" + chain + ": " + FixForMissing(problem);
    case DependencyProblemKind::kWrongArchitecture: {
      const std::string text = problem.dll + " " + PlaceOf(problem) + " is " + KindOf(problem.machine, "DLL") +
                               ", but " + report.program + " is " + KindOf(report.machine, "program") + chain;
      // A bad copy Wine skips for another needs no fix, so none is offered.
      if (problem.foundElsewhere) return text + ": Wine passes it by and takes another copy it finds";
      return text + (problem.isNote ? ", loaded only when needed" : "") + ": put the " +
             Qualified(report.machine, problem.dll) + " there instead";
    }
    case DependencyProblemKind::kUnreadable: {
      const std::string text = StateOf(problem.dll + " " + PlaceOf(problem), problem.why) + chain;
      if (problem.foundElsewhere) return text + ": Wine passes it by and takes another copy it finds";
      return text + (problem.isNote ? ", loaded only when needed" : "") + ": replace it with a good copy";
    }
    case DependencyProblemKind::kDamagedImports:
      return problem.dll + "'s " + (problem.inDelayLoadTable ? "delay-load import table" : "import table") +
             " is " + problem.why + chain;
  }
  return "";
}

}  // namespace

std::string DescribeChain(const std::vector<std::string>& neededBy, const std::string& dll) {
  std::string chain;
  // Example: neededBy {"app.exe", "engine.dll"} and dll "x.dll" give "app.exe -> engine.dll ->
  // x.dll"; an empty neededBy gives dll alone.
  for (const std::string& file : neededBy) chain += file + " -> ";
  return chain + dll;
}

std::vector<DependencyMessage> DescribeDependencies(const DependencyReport& report,
                                                    const ArchitectureCheck& architecture) {
  std::vector<DependencyMessage> messages;
  if (report.programProblem != PeProblem::kNone) {
    messages.push_back({true, StateOf(report.program, report.programWhy)});
    return messages;
  }
  if (!architecture.canRun) {
    // 19 is the length of "this machine's Wine"; such a problem gets the program and its kind in
    // front, giving "sample.exe is a 64-bit program, but this machine's Wine cannot run ...".
    // Other problems stand alone.
    const std::string lead = architecture.problem.compare(0, 19, "this machine's Wine") == 0
                                 ? report.program + " is " + KindOf(report.machine, "program") + ", but "
                                 : "";
    messages.push_back({true, lead + architecture.problem + ": " + architecture.fix});
  }
  for (const DependencyProblem& problem : report.problems) {
    // Notes become non-errors; every other problem is an error.
    messages.push_back({!problem.isNote, Describe(report, problem)});
  }
  if (report.stoppedAtBound) {
    messages.push_back({false, "the search for the DLLs " + report.program + " needs stopped after " +
                                   std::to_string(kWalkFileLimit) + " DLL files or " +
                                   std::to_string(kWalkDepthLimit) + " levels; the DLLs past them were not checked"});
  }
  return messages;
}
