/*
 * Finds files by extension in a folder tree and reads program paths out of text. FindFilesBelow
 * walks the tree without following links and keeps the names that HasExtension accepts.
 * IsUninstaller looks only at a path's last component. ShortcutTargetFrom scans lnkinfo's output
 * line by line, using SkipSpace so that blanks may stand around the label and the colon.
 */
#include "tools/program_files.h"

#include <algorithm>
#include <filesystem>

#include "bundle/text_file.h"
#include "pe/pe_text.h"

namespace fs = std::filesystem;

namespace {

// Line feeds are not counted as blanks, since SplitLines has already cut the text at them.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string::size_type SkipSpace(const std::string& line, std::string::size_type at) {
  while (at < line.size() && IsSpace(line[at])) ++at;
  return at;
}

}  // namespace

std::vector<std::string> FindFilesBelow(const std::string& root, const std::string& extension,
                                        bool skipWindows) {
  std::vector<std::string> found;
  std::string top = root;
  while (top.size() > 1 && top.back() == '/') top.pop_back();
  std::error_code error;
  // A root that is missing or unreadable sets error, so the loop never runs and the result is
  // empty.
  fs::recursive_directory_iterator entry(top, fs::directory_options::skip_permission_denied, error);
  for (; !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
    const std::string path = entry->path().string();
    const std::string name = entry->path().filename().string();
    // Only a "windows" entry at depth 0 is skipped, so "/Program Files/windows" is still walked.
    // Cancelling the descent also drops everything inside a folder whose name holds a line feed.
    if (name.find('\n') != std::string::npos || (skipWindows && entry.depth() == 0 && name == "windows")) {
      entry.disable_recursion_pending();
      continue;
    }
    std::error_code kind;
    // symlink_status does not follow links, so a link to an .exe, or a folder named "x.exe", is
    // never counted.
    if (fs::is_regular_file(entry->symlink_status(kind)) && HasExtension(name, extension)) {
      found.push_back(path.substr(top.size()));
    }
  }
  // Byte order puts upper case first: "/Z.exe" sorts before "/a/a.exe".
  std::sort(found.begin(), found.end());
  return found;
}

bool HasExtension(const std::string& name, const std::string& extension) {
  // The size test comes first so that substr never starts before the name. It also makes "exe"
  // fail against ".exe".
  return name.size() >= extension.size() &&
         LowerAscii(name.substr(name.size() - extension.size())) == LowerAscii(extension);
}

bool IsUninstaller(const std::string& program) {
  // When there is no "/", rfind gives npos, and npos + 1 wraps to 0, so the whole string is
  // searched.
  return LowerAscii(program.substr(program.rfind('/') + 1)).find("unins") != std::string::npos;
}

std::string ShortcutTargetFrom(const std::string& lnkinfoOutput) {
  const std::string label = "Local path";
  for (const std::string& line : SplitLines(lnkinfoOutput)) {
    std::string::size_type at = SkipSpace(line, 0);
    if (line.compare(at, label.size(), label) != 0) continue;
    at = SkipSpace(line, at + label.size());
    if (at >= line.size() || line[at] != ':') continue;
    at = SkipSpace(line, at + 1);
    // At least "C:\" must follow the colon, so "C:a.exe" and paths on other drives are passed over
    // and the scan goes on to later lines.
    if (line.size() < at + 3 || (line[at] != 'C' && line[at] != 'c') || line[at + 1] != ':' ||
        line[at + 2] != '\\') {
      continue;
    }
    // The backslash after "C:" is kept, so it becomes the leading "/": "C:\Acme\a.exe" gives
    // "/Acme/a.exe".
    std::string target = line.substr(at + 2);
    std::replace(target.begin(), target.end(), '\\', '/');
    return target;
  }
  return "";
}
