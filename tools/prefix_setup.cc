#include "tools/prefix_setup.h"

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "bundle/bundle_layout.h"
#include "bundle/shell.h"
#include "checker/file_kinds.h"
#include "platform/process_state.h"
#include "platform/quit_signals.h"
#include "tools/bundle_assembly.h"
#include "tools/machine_programs.h"
#include "tools/program_files.h"
#include "tools/tool_commands.h"

namespace fs = std::filesystem;

namespace {

// Returns the registry files directly inside prefix (*.reg, not hidden), in byte order.
std::vector<std::string> RegistryFiles(const std::string& prefix) {
  std::vector<std::string> files;
  DIR* dir = opendir(prefix.c_str());
  if (dir == nullptr) return files;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name[0] != '.' && name.size() >= 4 && name.compare(name.size() - 4, 4, ".reg") == 0) {
      files.push_back(prefix + "/" + name);
    }
  }
  closedir(dir);
  std::sort(files.begin(), files.end());
  return files;
}

// Replaces the hard link at path by a copy of its own with the same mode and time.
bool UnshareFile(const std::string& path) {
  const std::string own = path + ".own";
  std::error_code error;
  fs::copy_file(path, own, fs::copy_options::overwrite_existing, error);
  if (!error) fs::permissions(own, fs::status(path, error).permissions(), error);
  if (!error) fs::last_write_time(own, fs::last_write_time(path, error), error);
  if (!error) fs::rename(own, path, error);
  if (error) fs::remove(own, error);
  return !error;
}

}  // namespace

std::string CopyPrefix(const std::string& from, const std::string& prefix, bool link) {
  // A prefix in use may be half-written: let its Wine server finish first.
  std::fflush(stdout);
  RunShellCommand(ComposeWineserverWaitCommand(ResolvedPath(from)));
  // After a quit signal nothing more is copied: the caller ends the run.
  if (QuitSignal() != 0) return "";
  const bool linked = link && RunShellCommand(ComposeCopyPrefixCommand(from, prefix, true)) == 0;
  if (QuitSignal() != 0) return "";
  if (linked) {
    // Wine rewrites its registry files in place at every run: each bundle gets copies of its own.
    for (const std::string& reg : RegistryFiles(prefix)) {
      if (!IsRegularFile(reg)) continue;
      if (!UnshareFile(reg)) return "cannot copy the registry file " + reg;
    }
    return "";
  }
  std::error_code error;
  fs::remove_all(prefix, error);
  if (RunShellCommand(ComposeCopyPrefixCommand(from, prefix, false)) != 0) {
    return "cannot copy the Wine prefix from \"" + from + "\"";
  }
  return "";
}

std::string CreatePrefix(const std::string& prefix, const std::string& log, const std::string& shownLog) {
  const std::string wine = FindWine();
  if (wine.empty()) return "Wine is not installed (on Debian: apt-get install wine wine64)";
  std::printf("quillon-bundle: creating the Wine prefix with wineboot (about ten seconds on a first run)...\n");
  std::fflush(stdout);
  RunShellCommand(ComposeWinebootCommand(wine, prefix, log));
  if (QuitSignal() != 0) return "";
  if (!IsFolder(prefix + kDriveCInPrefixTail)) {
    return "wineboot did not create the Wine prefix; see " + shownLog;
  }
  return "";
}

bool WriteProgramsBaseline(const std::string& driveC, const std::string& baseline) {
  std::string text;
  for (const std::string& exe : FindFilesBelow(driveC, ".exe", true)) text += exe + "\n";
  return WriteWholeFile(baseline, text);
}
