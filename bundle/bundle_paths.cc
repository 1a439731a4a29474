/*
 * Derives a launcher's bundle paths by cutting its known suffix out of the invocation path. It
 * also supplies the helper that makes a path absolute and the message printed when the cut fails.
 */
#include "bundle/bundle_paths.h"

std::optional<BundlePaths> DeriveBundlePaths(const std::string& invocationPath,
                                             const std::string& suffix) {
  // rfind takes the last occurrence. For example, "/x/W.app/Contents/MacOS/Valnor" with suffix
  // "/MacOS/Valnor" leaves contents as "/x/W.app/Contents".
  std::string::size_type at = invocationPath.rfind(suffix);
  if (at == std::string::npos) return std::nullopt;
  BundlePaths paths;
  paths.contents = invocationPath;
  paths.contents.erase(at, suffix.size());
  paths.infoPlist = paths.contents + kInfoPlistTail;
  paths.instanceFile = paths.contents + kInstanceFileTail;
  paths.driveC = paths.contents + kDriveCTail;
  paths.macos = paths.contents + kMacOSTail;
  // The scratch file hangs off macos rather than contents, so it lies inside the MacOS folder.
  paths.tempFile = paths.macos + kScratchFileTail;
  return paths;
}

std::string MakeAbsolutePath(const std::string& path, const std::string& startFolder) {
  if (!path.empty() && path[0] == '/') return path;
  // With an empty start folder, a relative path stays relative instead of becoming "/" + path.
  if (startFolder.empty()) return path;
  return startFolder + "/" + path;
}

std::string NoBundleMessage(const std::string& programName, const std::string& suffix,
                            const std::string& invocationPath) {
  return programName + ": cannot find its wrapper bundle: the program must lie at <wrapper>.app/Contents" +
         suffix + " inside a wrapper bundle and be started by that path, but it was started as \"" +
         invocationPath + "\"; nothing was read or written.";
}
