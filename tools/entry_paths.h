// The rules for a path inside a program's folder or archive: which are refused, how an accepted
// one is written, and whether a link's target stays inside the folder.
#ifndef QUILLON_TOOLS_ENTRY_PATHS_H_
#define QUILLON_TOOLS_ENTRY_PATHS_H_

#include <string>
#include <vector>

// Returns why raw cannot name something inside a program's folder, "" when it can; then *clean
// gets its clean form: "\" read as "/" (as Windows writes paths), "." and empty components
// dropped, so "./a//b\c/" is "a/b/c" and "." or "./" is "" (the folder itself). Refused: an
// empty name, a control character (a line feed, a tab; no Windows name holds one), an absolute
// path ("/a", "\a", "C:a") and a ".." component anywhere ("./a/../b" too).
std::string CleanEntryPath(const std::string& raw, std::string* clean);

// Returns the components of path split at "/" and "\", empty ones included.
std::vector<std::string> SplitEntryPath(const std::string& path);

// Returns true when a link at linkPath (a clean path) with target leads to a place inside the
// folder, reading the target as text: not absolute, and its ".." components never climbing
// above the folder from the link's own folder.
bool IsLinkTargetInside(const std::string& linkPath, const std::string& target);

#endif  // QUILLON_TOOLS_ENTRY_PATHS_H_
