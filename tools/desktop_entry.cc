/*
 * Produces the desktop menu entry that starts a bundle's Valnor launcher, along with that entry's
 * file name and its default folder. DesktopEntryText quotes the launcher path for Exec through
 * EscapeForDesktopExec, while Name, Path and Icon are written as given.
 */
#include "tools/desktop_entry.h"

#include <cstdlib>

#include "bundle/bundle_layout.h"

std::string EscapeForDesktopExec(const std::string& path) {
  std::string escaped;
  for (char c : path) {
    if (c == '\\' || c == '"' || c == '`' || c == '$') {
      // Two backslash characters go before the byte, so "/a$b" is written "/a\\$b" in the file.
      escaped += "\\\\";
      escaped += c;
    } else if (c == '%') {
      // In Exec a "%" starts a field code, so a literal one is doubled: "/100%" becomes "/100%%".
      escaped += "%%";
    } else {
      escaped += c;
    }
  }
  return escaped;
}

std::string DesktopEntryFileName(const std::string& name) {
  std::string file = "quillon-";
  for (char c : name) {
    // Bytes are tested one at a time, so each byte of a multibyte UTF-8 character becomes its own
    // "_".
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '_' || c == '-';
    file += plain ? c : '_';
  }
  return file + ".desktop";
}

std::string DesktopEntryText(const std::string& name, const std::string& exe, const std::string& bundle,
                             const std::string& icon) {
  return "[Desktop Entry]\nType=Application\nName=" + name + "\nComment=Runs " + exe +
         " through Wine\nExec=\"" + EscapeForDesktopExec(bundle + "/Contents" + kValnorSuffix) +
         "\"\nPath=" + bundle + "/Contents" + kMacOSTail + (icon.empty() ? "" : "\nIcon=" + icon) +
         "\nTerminal=false\nCategories=Utility;\n";
}

std::string DefaultDesktopFolder() {
  const char* data = std::getenv("XDG_DATA_HOME");
  // An empty XDG_DATA_HOME counts as unset. With HOME unset as well, the result is
  // "/.local/share/applications".
  if (data != nullptr && data[0] != '\0') return std::string(data) + "/applications";
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : "") + "/.local/share/applications";
}
