/*
 * Classifies paths with stat, which follows links; any stat failure counts as neither kind.
 */
#include "checker/file_kinds.h"

#include <sys/stat.h>

bool IsFolder(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsRegularFile(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}
