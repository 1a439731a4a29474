// What kind of entry a path names, links followed.
#ifndef QUILLON_CHECKER_FILE_KINDS_H_
#define QUILLON_CHECKER_FILE_KINDS_H_

#include <string>

// Returns true when path names a folder (a link to one counts).
bool IsFolder(const std::string& path);

// Returns true when path names a regular file (a link to one counts).
bool IsRegularFile(const std::string& path);

#endif  // QUILLON_CHECKER_FILE_KINDS_H_
