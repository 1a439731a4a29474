// What the bundle tool says about its program's DLLs and architecture once the program is set:
// wrapper-check's DLL findings, each error as a warning (the bundle is made all the same).
#ifndef QUILLON_TOOLS_DLL_WARNINGS_H_
#define QUILLON_TOOLS_DLL_WARNINGS_H_

#include <string>
#include <vector>

#include "checker/finding.h"

// Returns the lines for the DLLs area's findings, each "HEAD: warning: TEXT" for an error or
// a warning and "HEAD: note: TEXT" for a note, ending in a line feed; ok findings and other
// areas give none.
std::string DllWarningLines(const std::vector<Finding>& findings, const std::string& head);

// Prints the lines about program (a Unix path below driveC) on standard error, checked with
// this machine's Wine, after what standard output holds so far.
void PrintDllWarnings(const std::string& program, const std::string& driveC, const std::string& head);

// Prints the lines of the DLLs area's findings as PrintDllWarnings does; returns the findings
// it printed no line for (those of other areas, and the DLLs area's ok one).
std::vector<Finding> PrintDllWarningsOf(const std::vector<Finding>& findings, const std::string& head);

#endif  // QUILLON_TOOLS_DLL_WARNINGS_H_
