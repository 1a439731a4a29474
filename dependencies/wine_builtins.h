// The DLLs this machine's Wine builds in: the folders of its Windows-side files, one for each
// architecture ("i386-windows", "x86_64-windows", ...), found below the places Wine is installed
// on Debian and on other layouts, and what they hold: the files' names and the API set schema.
#ifndef QUILLON_DEPENDENCIES_WINE_BUILTINS_H_
#define QUILLON_DEPENDENCIES_WINE_BUILTINS_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "pe/api_set_schema.h"

// The most entries read of one folder.
inline constexpr std::size_t kFolderEntryLimit = 100000;

// One folder of Wine's Windows-side files and the machine they are built for.
struct WineBuiltinFolder {
  std::string path;
  std::uint16_t machine = 0;
};

// What Wine builds in for one machine.
struct WineBuiltins {
  std::uint16_t machine = 0;
  std::map<std::string, std::string> files;  // the files by their names in lower case
  std::optional<ApiSetSchema> apiSets;   // from its apisetschema.dll; nothing without one
};

// Returns the Wine library folders ("…/wine") this machine has: /usr/lib/*/wine (Debian),
// /usr/lib/wine, /usr/lib64/wine, /usr/lib32/wine, /usr/local/lib*/wine and /opt/wine*/lib*/wine
// (WineHQ's packages), those that are folders.
std::vector<std::string> FindWineLibraryFolders();

// Returns the builtin folders ("*-windows") in the Wine library folders, in their order.
std::vector<WineBuiltinFolder> BuiltinFoldersIn(const std::vector<std::string>& wineFolders);

// Returns the builtin folders of this machine's Wine: BuiltinFoldersIn(FindWineLibraryFolders()).
std::vector<WineBuiltinFolder> FindWineBuiltinFolders();

// Returns the machine a builtin folder's name stands for ("i386-windows" gives i386,
// "x86_64-windows" x86-64, "aarch64-windows" arm64, "arm-windows" ARM Thumb-2); 0 for another.
std::uint16_t MachineOfBuiltinFolder(const std::string& name);

// Returns the names of the entries in folder, each in lower case mapped to the name as it is
// there (of names that differ only in case, the first in byte order); empty when it cannot be
// listed.
std::map<std::string, std::string> ListFolderByLowerName(const std::string& folder);

// Returns what the folders built for machine hold: every file (the first folder's where two have
// one of the same name), and the API set schema of the first apisetschema.dll that can be read.
WineBuiltins ReadWineBuiltins(const std::vector<WineBuiltinFolder>& folders, std::uint16_t machine);

#endif  // QUILLON_DEPENDENCIES_WINE_BUILTINS_H_
