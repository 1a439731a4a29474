// The .desktop file that opens a bundle from the desktop menu.
#ifndef QUILLON_TOOLS_DESKTOP_ENTRY_H_
#define QUILLON_TOOLS_DESKTOP_ENTRY_H_

#include <string>

// Returns path written for the inside of a quoted Exec argument: \ " ` $ each take an escaped
// backslash (the Exec value is itself an escaped string), and % is written %%.
std::string EscapeForDesktopExec(const std::string& path);

// Returns the entry's file name: "quillon-" + name with every byte other than A-Z a-z 0-9 . _ -
// written "_", + ".desktop".
std::string DesktopEntryFileName(const std::string& name);

// Returns the entry's text for the bundle at bundle named name, whose program file is exe, with
// "Icon=" naming the PNG file icon when it is not "".
std::string DesktopEntryText(const std::string& name, const std::string& exe, const std::string& bundle,
                             const std::string& icon = "");

// Returns the folder entries go into when none is given: $XDG_DATA_HOME/applications, or
// $HOME/.local/share/applications when XDG_DATA_HOME is unset or empty.
std::string DefaultDesktopFolder();

#endif  // QUILLON_TOOLS_DESKTOP_ENTRY_H_
