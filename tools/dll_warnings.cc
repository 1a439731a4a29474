/*
 * Reports the DLL findings of a program check as warning and note lines on standard error.
 * PrintDllWarnings checks the program with CheckProgramDllsHere and passes the result to
 * PrintDllWarningsOf. That function prints the lines built by DllWarningLines and returns the
 * findings it printed no line for.
 */
#include "tools/dll_warnings.h"

#include <cstdio>

#include "checker/dll_check.h"

std::string DllWarningLines(const std::vector<Finding>& findings, const std::string& head) {
  std::string lines;
  for (const Finding& finding : findings) {
    // Ok findings and other areas are skipped. Only kNote gives a note; every other severity,
    // errors included, is labelled a warning.
    if (finding.area != std::string(kAreaDlls) || finding.severity == Severity::kOk) continue;
    lines += head + (finding.severity == Severity::kNote ? ": note: " : ": warning: ") + finding.text + "\n";
  }
  return lines;
}

void PrintDllWarnings(const std::string& program, const std::string& driveC, const std::string& head) {
  // The findings PrintDllWarningsOf hands back are not used here.
  PrintDllWarningsOf(CheckProgramDllsHere(program, driveC), head);
}

std::vector<Finding> PrintDllWarningsOf(const std::vector<Finding>& findings, const std::string& head) {
  // Standard output first, so that the lines come in their order where both streams meet.
  std::fflush(stdout);
  std::fputs(DllWarningLines(findings, head).c_str(), stderr);
  std::vector<Finding> others;
  for (const Finding& finding : findings) {
    // This is the same test as in DllWarningLines, so the returned findings are exactly those that
    // got no line.
    if (finding.area != std::string(kAreaDlls) || finding.severity == Severity::kOk) others.push_back(finding);
  }
  return others;
}
