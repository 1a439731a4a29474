/*
 * Checks and normalizes relative paths that name entries inside a program's folder or archive, and
 * judges whether a link's target, read as text, stays inside. SplitEntryPath is the one splitter
 * the others use: CleanEntryPath refuses bad names, then joins the remaining components with "/",
 * and IsLinkTargetInside counts folder depth component by component.
 */
#include "tools/entry_paths.h"

namespace {

bool HoldsControlCharacter(const std::string& text) {
  for (const char c : text) {
    // The cast to unsigned keeps bytes of 0x80 and above, as in UTF-8 names, from being taken for
    // control characters.
    if (static_cast<unsigned char>(c) < 0x20) return true;
  }
  return false;
}

bool IsDriveLetter(const std::string& component) {
  // Only the second character is tested for ':', so "C:", "c:evil.dll" and "C:/x" all count,
  // whatever follows.
  return component.size() >= 2 && component[1] == ':' &&
         ((component[0] >= 'A' && component[0] <= 'Z') || (component[0] >= 'a' && component[0] <= 'z'));
}

// Returns true when path begins at a root: "/", "\" or a drive letter.
bool IsAbsoluteEntryPath(const std::string& path) {
  // SplitEntryPath always returns at least one component, so [0] is valid even for "". Only the
  // first component is tested for a drive letter.
  return (!path.empty() && (path[0] == '/' || path[0] == '\\')) || IsDriveLetter(SplitEntryPath(path)[0]);
}

}  // namespace

std::vector<std::string> SplitEntryPath(const std::string& path) {
  // Starting with one empty component makes "" give {""} and "/a" give {"", "a"}.
  std::vector<std::string> components(1);
  for (const char c : path) {
    if (c == '/' || c == '\\') {
      components.emplace_back();
    } else {
      components.back() += c;
    }
  }
  return components;
}

std::string CleanEntryPath(const std::string& raw, std::string* clean) {
  clean->clear();
  if (raw.empty()) return "has an empty name";
  if (HoldsControlCharacter(raw)) return "holds a control character (such as a line feed) in its name";
  if (IsAbsoluteEntryPath(raw)) return "has an absolute path";
  for (const std::string& component : SplitEntryPath(raw)) {
    if (component == "..") return "holds a \"..\" component";
    if (component.empty() || component == ".") continue;
    if (!clean->empty()) *clean += '/';
    *clean += component;
  }
  return "";
}

bool IsLinkTargetInside(const std::string& linkPath, const std::string& target) {
  if (target.empty() || IsAbsoluteEntryPath(target)) return false;
  std::vector<std::string> place = SplitEntryPath(linkPath);
  place.pop_back();  // the link's own name: its target counts from the folder it lies in
  std::size_t depth = 0;
  for (const std::string& component : place) {
    if (!component.empty() && component != ".") ++depth;
  }
  for (const std::string& component : SplitEntryPath(target)) {
    if (component == "..") {
      // A ".." at depth 0 would climb out of the folder: the link "top" lies at depth 0, so the
      // target ".." fails at once.
      if (depth == 0) return false;
      --depth;
    } else if (!component.empty() && component != ".") {
      ++depth;
    }
  }
  return true;
}
