/*
 * Lists the programs found in a wrapper bundle's Wine prefix. RunProgramsCommand resolves the
 * bundle's Contents and checks for drive_c. ListBundlePrograms then reads every Start Menu
 * shortcut's target through lnkinfo and finds the .exe files below drive_c. ChoosePrograms puts
 * the shortcut targets first, then the .exe files that are not in the bundle's baseline, dropping
 * uninstallers and repeats. Notes go to stderr; each program is printed to stdout as its path and
 * how it was found, separated by a tab.
 */
#include "tools/programs_command.h"

#include <glob.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "bundle/bundle_layout.h"
#include "bundle/shell.h"
#include "bundle/text_file.h"
#include "checker/file_kinds.h"
#include "platform/programs.h"
#include "tools/program_files.h"
#include "tools/tool_commands.h"
#include "tools/tool_usage.h"

namespace {

// Appended to the escaped drive_c path. The "*" matches each user's folder.
constexpr char kUserMenus[] = "/users/*/AppData/Roaming/Microsoft/Windows/Start Menu/Programs";
constexpr char kCommonMenu[] = "/ProgramData/Microsoft/Windows/Start Menu/Programs";

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Returns the Start Menu folders of the prefix: each user's, in byte order, then the common one.
std::vector<std::string> StartMenuFolders(const std::string& driveC) {
  std::vector<std::string> folders;
  glob_t matches;
  // The glob's own characters in driveC would change the pattern: escape them.
  std::string pattern;
  // A backslash comes before each glob metacharacter, so a prefix path holding "[" or "*" is
  // matched literally.
  for (char c : driveC) {
    if (c == '*' || c == '?' || c == '[' || c == '\\') pattern += '\\';
    pattern += c;
  }
  // When nothing matches, glob returns nonzero and no user folders are added.
  if (glob((pattern + kUserMenus).c_str(), 0, nullptr, &matches) == 0) {
    for (std::size_t i = 0; i < matches.gl_pathc; ++i) folders.push_back(matches.gl_pathv[i]);
  }
  globfree(&matches);
  // std::sort on strings gives the byte order. The common menu goes last without any glob, so it
  // is listed even when it does not exist; the caller skips folders that do not exist.
  std::sort(folders.begin(), folders.end());
  folders.push_back(driveC + kCommonMenu);
  return folders;
}

// Returns what lnkinfo says the shortcut leads to, below drive_c; "" when it names nothing there.
std::string ReadShortcutTarget(const std::string& shortcut) {
  const char* tmp = std::getenv("TMPDIR");
  // The scratch file goes under TMPDIR, or under /tmp when TMPDIR is unset or empty. mkstemp makes
  // a unique file, which is closed so that the lnkinfo command can write its output there.
  std::string scratch = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/quillon-lnkinfo.XXXXXX";
  const int fd = mkstemp(&scratch[0]);
  if (fd < 0) return "";
  close(fd);
  RunShellCommand(ComposeLnkinfoCommand(shortcut, scratch));
  const std::optional<std::string> output = ReadRegularFile(scratch);
  // The scratch file is removed before parsing, so it is never left behind. A missing or
  // unreadable output gives "".
  unlink(scratch.c_str());
  return output ? ShortcutTargetFrom(*output) : "";
}

}  // namespace

// Shortcuts come first, in the order given, and each target is listed once. For example, a target
// named both by a shortcut and in exeFiles is listed only with its shortcut label. A shortcut to a
// non-.exe or an uninstaller is skipped silently; one whose .exe is not a regular file below
// driveC adds a note.
std::vector<ListedProgram> ChoosePrograms(const std::string& driveC,
                                          const std::vector<std::pair<std::string, std::string>>& shortcuts,
                                          const std::vector<std::string>& exeFiles,
                                          const std::vector<std::string>& baseline,
                                          const std::string& foundAs,
                                          std::vector<std::string>* notes) {
  std::vector<ListedProgram> listed;
  std::vector<std::string> paths;
  for (const auto& [shortcut, target] : shortcuts) {
    if (!HasExtension(target, ".exe") || IsUninstaller(target) || Contains(paths, target)) continue;
    if (!IsRegularFile(driveC + target)) {
      notes->push_back("the shortcut " + shortcut + " leads to " + target + ", which is not a file below drive_c");
      continue;
    }
    listed.push_back({target, "Start Menu shortcut " + shortcut});
    paths.push_back(target);
  }
  for (const std::string& exe : exeFiles) {
    // The baseline lists the .exe files the prefix already had, so only new ones are listed here,
    // under the foundAs label.
    if (Contains(baseline, exe) || IsUninstaller(exe) || Contains(paths, exe)) continue;
    listed.push_back({exe, foundAs});
  }
  return listed;
}

std::vector<ListedProgram> ListBundlePrograms(const std::string& contents,
                                              std::vector<std::string>* notes) {
  const std::string driveC = contents + kDriveCTail;
  // The shortcuts of the Start Menus, each with what it leads to.
  std::vector<std::pair<std::string, std::string>> shortcuts;
  if (FindProgramOnPath("lnkinfo").empty()) {
    notes->push_back("lnkinfo is missing, so Start Menu shortcuts are not read; only new .exe files are listed (on Debian: apt-get install liblnk-utils)");
  } else {
    for (const std::string& menu : StartMenuFolders(driveC)) {
      if (!IsFolder(menu)) continue;
      for (const std::string& below : FindFilesBelow(menu, ".lnk", false)) {
        const std::string shortcut = menu + below;
        // The menu path starts with driveC, so cutting that length leaves the shortcut's path
        // below drive_c. Notes and labels show that path.
        shortcuts.push_back({shortcut.substr(driveC.size()), ReadShortcutTarget(shortcut)});
      }
    }
  }

  // The .exe files the prefix did not have when the bundle was made.
  const std::string baselineFile = contents + kProgramsBaselineTail;
  const bool hasBaseline = IsRegularFile(baselineFile);
  const std::vector<std::string> baseline = hasBaseline ? ReadLines(baselineFile) : std::vector<std::string>();
  const std::vector<ListedProgram> programs =
      ChoosePrograms(driveC, shortcuts, FindFilesBelow(driveC, ".exe", true), baseline,
                     hasBaseline ? "new since the bundle was made" : "below drive_c", notes);
  if (!hasBaseline) {
    // The +1 skips the first character of kProgramsBaselineTail in the note.
    notes->push_back(std::string("the bundle has no ") + (kProgramsBaselineTail + 1) +
                     " (made by an older quillon-bundle), so every .exe outside windows/ is listed");
  }
  return programs;
}

int RunProgramsCommand(const std::vector<std::string>& words) {
  if (words.size() != 1) return FailTool("usage: quillon-bundle programs BUNDLE.app");
  std::string contents = words[0];
  // A trailing slash is dropped, so "X.app/" and "X.app" give the same paths. Contents/ is used
  // when present; otherwise the given folder is taken as the contents.
  if (!contents.empty() && contents.back() == '/') contents.pop_back();
  if (IsFolder(contents + "/Contents")) contents += "/Contents";
  const std::string driveC = contents + kDriveCTail;
  if (!IsFolder(driveC)) {
    return FailTool("\"" + words[0] + "\" is not a wrapper bundle with a Wine prefix (no " + driveC + ")");
  }

  std::vector<std::string> notes;
  const std::vector<ListedProgram> programs = ListBundlePrograms(contents, &notes);
  // Notes are printed before the list. They do not change the exit status, which is 0 whenever
  // drive_c exists.
  for (const std::string& note : notes) std::fprintf(stderr, "quillon-bundle: %s\n", note.c_str());
  for (const ListedProgram& program : programs) {
    std::printf("%s\t%s\n", program.path.c_str(), program.foundAs.c_str());
  }
  return 0;
}
