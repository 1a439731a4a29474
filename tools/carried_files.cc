/*
 * Locates the launchers, companions and icons that a bundle copies in. FindCarriedFiles first
 * tries the paths file beside the tool, parsed by ParseCarriedPaths; if that file is absent, it
 * derives every path from the install layout above the tool's folder. ToolFolder supplies that
 * folder from how the tool was invoked.
 */
#include "tools/carried_files.h"

#include "bundle/text_file.h"
#include "platform/process_state.h"
#include "platform/programs.h"

CarriedFiles ParseCarriedPaths(const std::string& pathsText) {
  CarriedFiles files;
  for (const std::string& line : SplitLines(pathsText)) {
    const std::string::size_type equals = line.find('=');
    // Lines without "=" are skipped and unknown names are ignored; a repeated name keeps its last
    // value.
    if (equals == std::string::npos) continue;
    const std::string name = line.substr(0, equals);
    // The value is everything after the first "=", so it may itself contain "="; nothing is
    // trimmed.
    const std::string value = line.substr(equals + 1);
    if (name == "valnor") files.valnor = value;
    if (name == "brackenfold") files.brackenfold = value;
    if (name == "companions") files.companions = value;
    if (name == "x11server") files.x11Server = value;
    if (name == "icons") files.icons = value;
  }
  return files;
}

CarriedFiles InstalledCarriedFiles(const std::string& toolFolder) {
  const std::string share = toolFolder + "/../share/quillon";
  // Braced initialisation follows the field order: valnor, brackenfold, companions, x11Server,
  // icons.
  return {share + "/launchers/Valnor", share + "/launchers/Brackenfold", share + "/companions/linux",
          share + "/companions/linux/QVX11Server", share + "/icons"};
}

std::string ToolFolder(const std::string& invocationPath) {
  // A bare name is looked up on PATH, as the shell did to start it; anything with a slash is taken
  // as given.
  const std::string found = invocationPath.find('/') == std::string::npos
                                ? FindProgramOnPath(invocationPath)
                                : invocationPath;
  const std::string resolved = found.empty() ? "" : ResolvedPath(found);
  const std::string::size_type slash = resolved.rfind('/');
  if (slash == std::string::npos) return "";
  // A tool that resolves to "/tool" yields "/", not "".
  return slash == 0 ? "/" : resolved.substr(0, slash);
}

CarriedFiles FindCarriedFiles(const std::string& toolFolder) {
  const std::string pathsFile = toolFolder + "/" + kCarriedPathsFile;
  if (const auto text = ReadRegularFile(pathsFile)) return ParseCarriedPaths(*text);
  return InstalledCarriedFiles(toolFolder);
}
