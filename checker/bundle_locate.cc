/*
 * Finds a wrapper bundle's Contents folder from a command-line argument, and derives a bundle's
 * paths from its Contents folder. The argument may name a launcher inside the bundle, the Contents
 * folder itself, or the folder holding Contents. It is made absolute against startFolder, and
 * trailing slashes are dropped, keeping a lone "/".
 */
#include "checker/bundle_locate.h"

#include "checker/file_kinds.h"

std::optional<std::string> LocateContents(const std::string& argument, const std::string& startFolder) {
  std::string path = MakeAbsolutePath(argument, startFolder);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  for (const char* suffix : {kBrackenfoldSuffix, kValnorSuffix}) {
    const std::string text = suffix;
    // A launcher path is recognised by its ending alone, before any check that it exists; both
    // launcher suffixes are tried.
    if (path.size() >= text.size() && path.compare(path.size() - text.size(), text.size(), text) == 0) {
      return DeriveBundlePaths(path, text)->contents;
    }
  }
  if (!IsFolder(path)) return std::nullopt;
  const std::string name = path.substr(path.rfind('/') + 1);
  // A folder named Contents is taken as it is.
  if (name == "Contents") return path;
  if (IsFolder(path + "/Contents")) return path + "/Contents";
  return std::nullopt;
}

BundlePaths PathsForContents(const std::string& contents) {
  // Building a Valnor launcher path lets the derivation run exactly as it does for a launcher
  // argument.
  return *DeriveBundlePaths(contents + kValnorSuffix, kValnorSuffix);
}
