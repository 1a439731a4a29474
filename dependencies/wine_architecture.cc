/*
 * Decides whether this machine's Wine loaders can run a program built for a given PE machine type.
 * FindWineLoaders checks a folder for executable wine and wine64 files, and PATH for a wine.
 * CheckWineRunsMachine turns those flags into a verdict with problem and fix texts, without
 * touching the file system.
 */
#include "dependencies/wine_architecture.h"

#include "pe/pe_headers.h"
#include "platform/programs.h"

WineLoaders FindWineLoaders(const std::string& folder) {
  WineLoaders loaders;
  loaders.folder = folder;
  loaders.wine = IsExecutableFile(folder + "/wine");
  loaders.wine64 = IsExecutableFile(folder + "/wine64");
  loaders.wineOnPath = !FindProgramOnPath("wine").empty();
  return loaders;
}

ArchitectureCheck CheckWineRunsMachine(std::uint16_t machine, const WineLoaders& loaders) {
  ArchitectureCheck check;
  // With neither loader in the folder, only PATH decides: a wine found there leaves the default
  // verdict (canRun true, empty texts) for every machine, even one that is not Intel.
  if (!loaders.wine && !loaders.wine64) {
    // The adapter then runs whatever "wine" PATH gives, whose architectures it cannot tell.
    if (loaders.wineOnPath) return check;
    check.canRun = false;
    check.problem = "Wine is not installed";
    check.fix = "on Debian: apt-get install wine wine64";
    return check;
  }
  // The branches exclude each other. An i386 or x86-64 program whose loader exists matches none of
  // them, so check keeps its defaults.
  if (machine == kMachineI386 && !loaders.wine) {
    check.canRun = false;
    check.problem = "this machine's Wine cannot run 32-bit programs (" + loaders.folder + "/wine is missing)";
    check.fix = "on Debian, as root: dpkg --add-architecture i386 && apt-get update && apt-get install wine32:i386";
  } else if (machine == kMachineX86_64 && !loaders.wine64) {
    check.canRun = false;
    check.problem = "this machine's Wine cannot run 64-bit programs (" + loaders.folder + "/wine64 is missing)";
    check.fix = "on Debian, as root: apt-get install wine64";
  } else if (machine != kMachineI386 && machine != kMachineX86_64) {
    check.canRun = false;
    check.problem = "this machine's Wine cannot run " + MachineNameOf(machine) + " programs";
    check.fix = "use a 32-bit or 64-bit Intel build of the program, if it has one";
  }
  return check;
}
