// The outside commands the tool runs, each composed in one place with every value quoted.
#ifndef QUILLON_TOOLS_TOOL_COMMANDS_H_
#define QUILLON_TOOLS_TOOL_COMMANDS_H_

#include <string>

// Returns the command that creates the Wine prefix with wineboot and waits for its Wine server,
// without a display, with Mono, Gecko and the menu builder off, all output into log.
std::string ComposeWinebootCommand(const std::string& wine, const std::string& prefix,
                                   const std::string& log);

// Returns the command that waits until the Wine server of prefix has ended.
std::string ComposeWineserverWaitCommand(const std::string& prefix);

// Returns the command that copies the prefix from into to: "cp -al" (hard links) when link,
// "cp -a" otherwise; the hard-link copy keeps its error messages quiet.
std::string ComposeCopyPrefixCommand(const std::string& from, const std::string& to, bool link);

// Returns the command that writes lnkinfo's description of the shortcut into out.
std::string ComposeLnkinfoCommand(const std::string& shortcut, const std::string& out);

#endif  // QUILLON_TOOLS_TOOL_COMMANDS_H_
