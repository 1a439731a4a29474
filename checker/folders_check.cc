/*
 * Checks that the Logs folder is a writable folder, that the pidof and Valnor programs are
 * executable, and that the folders the launchers write into are writable. CheckLogsAndPrograms
 * returns one finding per item, three in all. CheckWritableFolders walks a fixed table and grades
 * each unwritable folder as an error when it is needed and as a note otherwise. linkNeedsRepair
 * decides whether SharedSupport counts as needed.
 */
#include "checker/folders_check.h"

#include <unistd.h>

#include "bundle/bundle_layout.h"
#include "bundle/companions.h"
#include "checker/file_kinds.h"
#include "platform/programs.h"

namespace {

// access tests write permission for the real user ID; a missing path also gives false.
bool IsWritable(const std::string& path) { return access(path.c_str(), W_OK) == 0; }

}  // namespace

std::vector<Finding> CheckLogsAndPrograms(const BundlePaths& paths) {
  std::vector<Finding> findings;
  const std::string logs = LogsFolder(paths.macos);
  // Existence is tested before writability, so a missing folder gets the mkdir advice rather than
  // chmod.
  if (!IsFolder(logs)) {
    findings.push_back({Severity::kError, kAreaFolders,
                        "Contents/Resources/Logs is missing: the shell refuses the log redirection and never starts the X11 server",
                        "create the folder: mkdir -p Contents/Resources/Logs"});
  } else if (!IsWritable(logs)) {
    findings.push_back({Severity::kError, kAreaFolders,
                        "Contents/Resources/Logs cannot be written: the shell cannot create the logs and never starts the X11 server or the engine",
                        "give the user write access: chmod u+w Contents/Resources/Logs"});
  } else {
    findings.push_back({Severity::kOk, kAreaFolders, "Contents/Resources/Logs is a writable folder", ""});
  }
  const std::string pidof = paths.macos + kPidofTail;
  if (!IsExecutableFile(pidof)) {
    findings.push_back({Severity::kError, kAreaFolders,
                        "the pidof program Contents/MacOS/pidof is missing or not executable: the launchers never learn the servers' process IDs",
                        "put the pidof program into Contents/MacOS and make it executable"});
  } else {
    findings.push_back({Severity::kOk, kAreaFolders, "the pidof program is executable", ""});
  }
  // The launcher path is built from paths.contents plus kValnorSuffix, not from paths.macos as the
  // pidof path is.
  const std::string launcher = paths.contents + kValnorSuffix;
  if (!IsExecutableFile(launcher)) {
    findings.push_back({Severity::kError, kAreaFolders,
                        "the wrapper launcher Contents/MacOS/Valnor is missing or not executable: nothing runs when the wrapper is opened",
                        "put the Valnor program into Contents/MacOS and make it executable"});
  } else {
    findings.push_back({Severity::kOk, kAreaFolders, "the wrapper launcher Contents/MacOS/Valnor is executable", ""});
  }
  return findings;
}

std::vector<Finding> CheckWritableFolders(const BundlePaths& paths, bool linkNeedsRepair) {
  std::vector<Finding> findings;
  struct Folder {
    std::string path;
    std::string name;
    std::string why;
    bool needed;
  };
  // The third row is needed only when linkNeedsRepair is true; with false, an unwritable
  // SharedSupport yields a note with empty advice instead of an error.
  const Folder folders[] = {
      {paths.contents, "Contents", "the instance file and the snapshot files are created there", true},
      {paths.macos, "Contents/MacOS", "find's scratch file is created there", true},
      {paths.contents + kSharedSupportTail, "Contents/SharedSupport", "the X11 link is re-created there", linkNeedsRepair},
  };
  for (const Folder& folder : folders) {
    if (IsWritable(folder.path)) {
      findings.push_back({Severity::kOk, kAreaFolders, folder.name + " is writable", ""});
    } else if (folder.needed) {
      findings.push_back({Severity::kError, kAreaFolders,
                          folder.name + " cannot be written by this user: " + folder.why,
                          "give the user write access: chmod u+w \"" + folder.path + "\""});
    } else {
      findings.push_back({Severity::kNote, kAreaFolders,
                          folder.name + " cannot be written by this user; that matters only when " + folder.why,
                          ""});
    }
  }
  return findings;
}
