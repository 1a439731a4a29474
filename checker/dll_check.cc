/*
 * Turns a walk of a Windows program's DLL imports, and a check of whether this machine's Wine runs
 * the program's machine, into findings of the DLLs area. CheckBundleDlls takes the program from
 * drive_c plus the launch config's command line, CheckProgramDllsHere adds this machine's builtin
 * folders and loaders, and CheckProgramDlls walks the imports and decides whether builtins exist
 * for the program's machine. DllFindingsOf then words each line, folds the DLLs found nowhere into
 * one note when there are no such builtins, and puts an ok finding first when nothing is wrong.
 */
#include "checker/dll_check.h"

#include <algorithm>

#include "checker/file_kinds.h"
#include "dependencies/dependency_messages.h"
#include "pe/pe_headers.h"

namespace {

// Returns "1 beside it, 14 of Wine's own": where the DLLs found lie, the places with none left out.
std::string CountsOf(const std::vector<FoundDll>& found) {
  // Sources other than the program's folder and the prefix all count as Wine's own; with one
  // beside it, none in the prefix and one of Wine's, the result is "1 beside it, 1 of Wine's own",
  // the empty count left out.
  std::size_t beside = 0, prefix = 0, wine = 0;
  for (const FoundDll& dll : found) {
    if (dll.source == DllSource::kProgramFolder) {
      ++beside;
    } else if (dll.source == DllSource::kPrefix) {
      ++prefix;
    } else {
      ++wine;
    }
  }
  std::string counts;
  auto add = [&counts](std::size_t n, const std::string& where) {
    if (n != 0) counts += (counts.empty() ? "" : ", ") + std::to_string(n) + " " + where;
  };
  add(beside, "beside it");
  add(prefix, "in the prefix");
  add(wine, "of Wine's own");
  return counts;
}

}  // namespace

std::vector<Finding> DllFindingsOf(const DependencyReport& report, const ArchitectureCheck& architecture,
                                   bool withBuiltins) {
  if (report.programProblem == PeProblem::kNotWindowsProgram || report.programProblem == PeProblem::kTooLarge) {
    const std::vector<DependencyMessage> lines = DescribeDependencies(report, architecture);
    // Only the first described line is kept, with a suffix: "big.exe is too large: …, so the DLLs
    // it needs were not checked".
    return {{Severity::kNote, kAreaDlls, lines.front().text + ", so the DLLs it needs were not checked", ""}};
  }
  // A copy, so the missing problems can be dropped from it while report.found stays whole for the
  // counts.
  DependencyReport shown = report;
  std::size_t unlisted = 0;
  if (!withBuiltins) {
    // Every DLL of Wine's own would be missing too: one note says so instead of a line for each.
    const auto missing = [](const DependencyProblem& problem) { return problem.kind == DependencyProblemKind::kMissing; };
    // Counted before they are erased, for the note below.
    unlisted = static_cast<std::size_t>(std::count_if(shown.problems.begin(), shown.problems.end(), missing));
    shown.problems.erase(std::remove_if(shown.problems.begin(), shown.problems.end(), missing), shown.problems.end());
  }
  std::vector<Finding> findings;
  bool anyError = false;
  for (const DependencyMessage& line : DescribeDependencies(shown, architecture)) {
    findings.push_back({line.isError ? Severity::kError : Severity::kNote, kAreaDlls, line.text, ""});
    anyError = anyError || line.isError;
  }
  if (unlisted != 0) {
    const bool one = unlisted == 1;
    findings.push_back({Severity::kNote, kAreaDlls,
                        report.program + " imports " + std::to_string(unlisted) + (one ? " DLL that lies" : " DLLs that lie") +
                            " neither beside it nor in the prefix; " + (one ? "it was" : "they were") +
                            " not looked up among Wine's own DLLs, since this machine's Wine has none for " +
                            WordSizeNameOf(report.machine) + " programs",
                        ""});
  }
  // The ok finding needs no error line and no unlisted DLL, and it goes to the front so it leads
  // the DLL area.
  if (!anyError && unlisted == 0) {
    const std::string counts = CountsOf(report.found);
    findings.insert(findings.begin(),
                    {Severity::kOk, kAreaDlls,
                     (report.found.empty() ? report.program + " imports no DLL"
                                           : "every DLL that " + report.program + " needs at its start is there (" +
                                                 counts + ")") +
                         ", and this machine's Wine runs " + WordSizeNameOf(report.machine) + " programs",
                     ""});
  }
  return findings;
}

std::vector<Finding> CheckProgramDlls(const std::string& program, const std::string& driveC,
                                      const std::vector<WineBuiltinFolder>& builtinFolders,
                                      const WineLoaders& loaders) {
  const DependencyReport report = WalkDependencies(program, driveC, builtinFolders);
  // Any other problem with the program itself, such as damaged headers, skips the architecture
  // check and shows only the walk's own lines.
  if (report.programProblem != PeProblem::kNone) return DllFindingsOf(report, ArchitectureCheck(), true);
  // Builtins count only when some folder was built for the program's own machine; an i386 program
  // with x86-64 folders alone gets none.
  const bool withBuiltins = std::any_of(builtinFolders.begin(), builtinFolders.end(),
                                        [&](const WineBuiltinFolder& folder) { return folder.machine == report.machine; });
  return DllFindingsOf(report, CheckWineRunsMachine(report.machine, loaders), withBuiltins);
}

std::vector<Finding> CheckProgramDllsHere(const std::string& program, const std::string& driveC) {
  return CheckProgramDlls(program, driveC, FindWineBuiltinFolders(), FindWineLoaders());
}

std::vector<Finding> CheckBundleDlls(const BundlePaths& paths, const LaunchConfig& config) {
  const std::string program = paths.driveC + config.cmdLine;
  // An empty cmdLine would leave drive_c itself as the program, so it is skipped along with a
  // program that is no regular file.
  if (config.cmdLine.empty() || !IsRegularFile(program)) return {};
  return CheckProgramDllsHere(program, paths.driveC);
}
