/*
 * Recognises Windows Installer packages by their last four characters, folding only ASCII
 * capitals.
 */
#include "bundle/installer_arguments.h"

bool IsMsiPackageName(const std::string& path) {
  if (path.size() < 4) return false;
  std::string tail = path.substr(path.size() - 4);
  for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return tail == ".msi";
}
