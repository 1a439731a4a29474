// Finding Windows programs in a prefix: the .exe files below drive_c, Start Menu shortcuts and
// what a shortcut leads to.
#ifndef QUILLON_TOOLS_PROGRAM_FILES_H_
#define QUILLON_TOOLS_PROGRAM_FILES_H_

#include <string>
#include <vector>

// Returns the regular files below root whose names end in extension (".exe", any letter case),
// each as its path below root beginning with "/", in byte order; links are not followed, names
// holding a line feed are left out (Info.plist cannot name them), and so is root's own
// "windows" folder when skipWindows. A root that cannot be read gives none.
std::vector<std::string> FindFilesBelow(const std::string& root, const std::string& extension,
                                        bool skipWindows);

// Returns true when name ends in extension, compared without letter case.
bool HasExtension(const std::string& name, const std::string& extension);

// Returns true when the program's file name marks it as an uninstaller (it holds "unins").
bool IsUninstaller(const std::string& program);

// Returns the program path below drive_c that lnkinfo's description names on its first
// "Local path : C:\..." line, with "/" for "\"; "" when it names no path on drive C.
std::string ShortcutTargetFrom(const std::string& lnkinfoOutput);

#endif  // QUILLON_TOOLS_PROGRAM_FILES_H_
