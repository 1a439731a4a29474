// Cutting the XML white space off both ends of a line of Info.plist.
#ifndef QUILLON_CHECKER_TRIM_H_
#define QUILLON_CHECKER_TRIM_H_

#include <string>

// Returns text without the blanks, tabs, carriage returns and line feeds at its two ends (the
// white space XML allows between elements); "" when it holds nothing else.
std::string Trim(const std::string& text);

#endif  // QUILLON_CHECKER_TRIM_H_
