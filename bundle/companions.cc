/*
 * Composes the commands and paths that link the launcher to its companions: the pidof snapshot
 * command, the scratch-file removal, and where the engine and the X11 pieces lie.
 */
#include "bundle/companions.h"

#include "bundle/shell.h"

std::string BeforeSnapshotFile(const std::string& macos) { return macos + kBeforeSnapshotTail; }

std::string AfterSnapshotFile(const std::string& macos) { return macos + kAfterSnapshotTail; }

std::string ComposePidofCommand(const std::string& macos, const std::string& processName,
                                const std::string& outFile) {
  // Every path and name is quoted, so spaces survive. The cd makes ./pidof run the bundle's own
  // copy, and 2>&1 sends its errors into the snapshot file as well.
  return "cd " + QuoteForShell(macos) + "; ./pidof " + QuoteForShell(processName) + " > " +
         QuoteForShell(outFile) + " 2>&1";
}

std::string ComposeRemoveScratchFileCommand(const std::string& scratchFile) {
  return "rm " + QuoteForShell(scratchFile);
}

std::string EngineProgramPath(const std::string& macos) {
  return FromMacOS(macos, kEngineProgramTail);
}

std::string X11LinkPath(const std::string& macos) { return FromMacOS(macos, kX11LinkTail); }

std::string X11ServerProgram(const std::string& x11App) {
  return "./" + x11App + kX11ServerInAppTail;
}

std::string X11LinkTarget(const std::string& x11App) {
  // The target resolves from the SharedSupport folder that holds the link, so "../MacOS/" leads
  // back into the bundle's own X11 app.
  return ".." + std::string(kMacOSTail) + "/" + x11App + kX11LibrariesInAppTail;
}

std::string LogsFolder(const std::string& macos) { return FromMacOS(macos, kLogsTail); }
