/*
 * Finds the folders of Wine's Windows-side DLLs and indexes them for one machine type. Library
 * folders come from fixed paths and from the entries of /usr/lib and /opt. BuiltinFoldersIn picks
 * the *-windows folders beneath them, and ReadWineBuiltins merges the files of the folders for one
 * machine into a map keyed by lower-case name. Every listing goes through EntriesOf, so a folder
 * that cannot be listed gives an empty or partial list instead of an exception.
 */
#include "dependencies/wine_builtins.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "pe/pe_file.h"
#include "pe/pe_headers.h"
#include "pe/pe_text.h"

namespace fs = std::filesystem;

namespace {

bool IsFolderPath(const std::string& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

// Returns the names of the entries of folder, sorted, at most kFolderEntryLimit of them.
std::vector<std::string> EntriesOf(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  fs::directory_iterator entry(folder, error);
  // The loop stops at the first iteration error, at the end, or once kFolderEntryLimit names are
  // kept. The sort then orders only the names read, which fixes the order that callers see.
  for (; !error && entry != fs::directory_iterator() && names.size() < kFolderEntryLimit; entry.increment(error)) {
    names.push_back(entry->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

std::vector<std::string> FindWineLibraryFolders() {
  std::vector<std::string> candidates;
  // Each /usr/lib entry, such as x86_64-linux-gnu, becomes a candidate like
  // /usr/lib/x86_64-linux-gnu/wine. Entries that are files give paths that the folder check below
  // drops.
  for (const std::string& multiarch : EntriesOf("/usr/lib")) candidates.push_back("/usr/lib/" + multiarch + "/wine");
  for (const char* folder : {"/usr/lib/wine", "/usr/lib64/wine", "/usr/lib32/wine", "/usr/local/lib/wine",
                             "/usr/local/lib64/wine"}) {
    candidates.push_back(folder);
  }
  for (const std::string& opt : EntriesOf("/opt")) {
    // Matches names that start with wine, such as wine-stable. A name shorter than four characters
    // compares unequal and is skipped.
    if (opt.compare(0, 4, "wine") != 0) continue;
    for (const char* lib : {"/lib/wine", "/lib64/wine"}) candidates.push_back("/opt/" + opt + lib);
  }
  std::vector<std::string> folders;
  for (const std::string& candidate : candidates) {
    // Only existing folders are kept, each once and in candidate order, so the multiarch folders
    // come before the fixed paths and the /opt ones.
    if (IsFolderPath(candidate) && std::find(folders.begin(), folders.end(), candidate) == folders.end()) {
      folders.push_back(candidate);
    }
  }
  return folders;
}

std::uint16_t MachineOfBuiltinFolder(const std::string& name) {
  if (name == "i386-windows") return kMachineI386;
  if (name == "x86_64-windows") return kMachineX86_64;
  if (name == "aarch64-windows") return kMachineArm64;
  if (name == "arm-windows") return 0x01c4;
  return 0;
}

std::vector<WineBuiltinFolder> BuiltinFoldersIn(const std::vector<std::string>& wineFolders) {
  std::vector<WineBuiltinFolder> folders;
  for (const std::string& wine : wineFolders) {
    for (const std::string& name : EntriesOf(wine)) {
      const std::uint16_t machine = MachineOfBuiltinFolder(name);
      if (machine != 0 && IsFolderPath(wine + "/" + name)) folders.push_back({wine + "/" + name, machine});
    }
  }
  return folders;
}

std::vector<WineBuiltinFolder> FindWineBuiltinFolders() { return BuiltinFoldersIn(FindWineLibraryFolders()); }

std::map<std::string, std::string> ListFolderByLowerName(const std::string& folder) {
  std::map<std::string, std::string> names;
  for (const std::string& name : EntriesOf(folder)) names.emplace(LowerAscii(name), name);
  return names;
}

WineBuiltins ReadWineBuiltins(const std::vector<WineBuiltinFolder>& folders, std::uint16_t machine) {
  WineBuiltins builtins;
  builtins.machine = machine;
  for (const WineBuiltinFolder& folder : folders) {
    if (folder.machine != machine) continue;
    // Keys are in lower case, so emplace keeps the first folder's path when a later folder for the
    // same machine has a file of the same name.
    for (const auto& [lower, name] : ListFolderByLowerName(folder.path)) {
      builtins.files.emplace(lower, folder.path + "/" + name);
      // Once apiSets holds a schema, later apisetschema.dll files are only listed. A copy that
      // cannot be read as a PE file leaves apiSets empty, so a later copy is still tried.
      if (lower != "apisetschema.dll" || builtins.apiSets) continue;
      const PeReading reading = ReadPeFile(folder.path + "/" + name);
      std::string why;
      if (reading.problem == PeProblem::kNone) builtins.apiSets = ReadApiSetSchema(reading.file, &why);
    }
  }
  return builtins;
}
