// The help text of quillon-bundle and its way of failing.
#ifndef QUILLON_TOOLS_TOOL_USAGE_H_
#define QUILLON_TOOLS_TOOL_USAGE_H_

#include <string>

// Returns the text --help prints: the three command forms and every option.
const char* ToolUsage();

// Prints "quillon-bundle: " + why on standard error and returns 1, the status of a refused run.
int FailTool(const std::string& why);

#endif  // QUILLON_TOOLS_TOOL_USAGE_H_
