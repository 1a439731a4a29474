/*
 * Composes the shell command texts the tool runs to create a Wine prefix, wait for its Wine
 * server, copy a prefix and read a shortcut. Each caller's value goes through QuoteForShell, so
 * spaces, $, backticks and quotes in paths reach the command as literal text.
 */
#include "tools/tool_commands.h"

#include "bundle/shell.h"

std::string ComposeWinebootCommand(const std::string& wine, const std::string& prefix,
                                   const std::string& log) {
  // The parentheses make a subshell, so the unset and export touch only wineboot and wineserver,
  // and one redirect catches the output of both.
  return "( unset DISPLAY WAYLAND_DISPLAY; export WINEPREFIX=" + QuoteForShell(prefix) +
         " WINEDEBUG=-all WINEDLLOVERRIDES=" +
         QuoteForShell("mscoree,mshtml=;winemenubuilder.exe=d") + "; " + QuoteForShell(wine) +
         " wineboot --init && wineserver -w ) > " + QuoteForShell(log) + " 2>&1";
}

std::string ComposeWineserverWaitCommand(const std::string& prefix) {
  return "WINEPREFIX=" + QuoteForShell(prefix) + " wineserver -w 2>/dev/null";
}

std::string ComposeCopyPrefixCommand(const std::string& from, const std::string& to, bool link) {
  // "--" ends cp's options, so a source beginning with "-" is read as a path; only the hard-link
  // form sends its errors to /dev/null.
  return std::string(link ? "cp -al -- " : "cp -a -- ") + QuoteForShell(from) + " " + QuoteForShell(to) +
         (link ? " 2>/dev/null" : "");
}

std::string ComposeLnkinfoCommand(const std::string& shortcut, const std::string& out) {
  return "lnkinfo " + QuoteForShell(shortcut) + " > " + QuoteForShell(out) + " 2>/dev/null";
}
