#include "engine/where_it_lies.h"

#include <optional>
#include <vector>

#include "bundle/companions.h"
#include "engine/dialogs.h"
#include "platform/file_access.h"
#include "platform/programs.h"

namespace {

// Returns the finding for a path that must be writable; kNone when it is, or when it is missing
// (a missing file is created; a missing folder is left to the step that needs it).
PlaceFinding JudgeWritable(const std::string& path) {
  switch (CheckWriteAccess(path)) {
    case WriteAccess::kWritable:
    case WriteAccess::kMissing:
      return {};
    case WriteAccess::kReadOnlyVolume:
      return {PlaceFault::kReadOnlyVolume, path};
    case WriteAccess::kDenied:
      return {PlaceFault::kNotWritable, path};
  }
  return {};
}

}  // namespace

std::string WinePrefixOf(const BundlePaths& paths) { return paths.contents + kWinePrefixTail; }

PlaceFinding FindPlaceFault(const BundlePaths& paths) {
  // Composed from the Contents folder where the layout allows, as the user reads them.
  const std::string logs = paths.contents + kLogsTail;
  std::vector<std::string> mustWrite = {paths.contents, paths.macos};
  if (IsFolder(logs)) mustWrite.push_back(logs);
  for (const std::string& file :
       {paths.instanceFile, BeforeSnapshotFile(paths.macos), AfterSnapshotFile(paths.macos),
        paths.tempFile, logs + "/" + kX11LogName, logs + "/" + kWineLogName}) {
    mustWrite.push_back(file);
  }
  for (const std::string& path : mustWrite) {
    PlaceFinding finding = JudgeWritable(path);
    if (finding.fault != PlaceFault::kNone) return finding;
  }
  const std::string prefix = WinePrefixOf(paths);
  if (IsOwnedByAnotherUser(prefix)) return {PlaceFault::kPrefixOfAnotherUser, prefix};
  PlaceFinding prefixFinding = JudgeWritable(prefix);
  if (prefixFinding.fault != PlaceFault::kNone) return prefixFinding;
  const std::string pidof = paths.macos + kPidofTail;
  if (!IsExecutableFile(pidof)) return {PlaceFault::kMissingCompanion, pidof};
  return {};
}

std::string PlaceFaultMessage(const PlaceFinding& finding) {
  switch (finding.fault) {
    case PlaceFault::kNone:
      return "";
    case PlaceFault::kReadOnlyVolume:
      return ReadOnlyVolumeMessage(finding.path);
    case PlaceFault::kNotWritable:
      return NotWritableMessage(finding.path);
    case PlaceFault::kPrefixOfAnotherUser:
      return PrefixOfAnotherUserMessage(finding.path);
    case PlaceFault::kMissingCompanion:
      return MissingCompanionMessage(finding.path);
  }
  return "";
}

bool IsUsableWhereItLies(const BundlePaths& paths) {
  const PlaceFinding finding = FindPlaceFault(paths);
  if (finding.fault == PlaceFault::kNone) return true;
  ShowMessageDialog(PlaceFaultMessage(finding));
  return false;
}

std::string X11AppNotFoundMessage(const std::string& macos, X11Lookup lookup) {
  if (lookup == X11Lookup::kLooked) return NoX11ApplicationMessage(macos);
  // The MacOS folder is the Contents folder + "/MacOS": the bundle's paths follow from it.
  const std::optional<BundlePaths> paths = DeriveBundlePaths(macos, kMacOSTail);
  if (paths) {
    const PlaceFinding finding = FindPlaceFault(*paths);
    if (finding.fault != PlaceFault::kNone) return PlaceFaultMessage(finding);
  }
  if (lookup == X11Lookup::kScratchFileNotWritten) {
    return X11SearchScratchFileMessage(macos + kScratchFileTail);
  }
  return X11SearchNotRunMessage(macos);
}
