/*
 * Writes new Info.plist text to a temporary file, then renames that file over the old one with the
 * old file's permissions. Both steps remove the temporary file when they fail.
 */
#include "bundle_maker/plist_replace.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

std::string WriteBesidePlist(const std::string& temporary, const std::string& text) {
  std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (out) return "";
  std::remove(temporary.c_str());
  return "cannot write " + temporary;
}

std::string ReplacePlistWith(const std::string& temporary, const std::string& infoPlist) {
  struct stat info;
  // Only the permission bits are copied; if the old file cannot be stat'd, the temporary file
  // keeps the mode it was created with.
  if (stat(infoPlist.c_str(), &info) == 0) chmod(temporary.c_str(), info.st_mode & 07777);
  if (std::rename(temporary.c_str(), infoPlist.c_str()) == 0) return "";
  const std::string why = std::strerror(errno);
  std::remove(temporary.c_str());
  return "cannot replace " + infoPlist + ": " + why;
}
