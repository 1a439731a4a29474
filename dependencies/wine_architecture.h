// Whether this machine's Wine can run a program of the architecture it is built for: the engine
// adapter runs 32-bit programs with Wine's loader "wine" and 64-bit ones with "wine64" (the
// 32-bit loader hands them to it), and no other architecture at all.
#ifndef QUILLON_DEPENDENCIES_WINE_ARCHITECTURE_H_
#define QUILLON_DEPENDENCIES_WINE_ARCHITECTURE_H_

#include <cstdint>
#include <string>

// The folder of Wine's loaders on Debian, where the engine adapter looks for them.
inline constexpr char kWineLoaderFolder[] = "/usr/lib/wine";

// Which of Wine's loaders this machine has.
struct WineLoaders {
  std::string folder = kWineLoaderFolder;
  bool wine = false;        // folder/wine, for 32-bit programs (and 64-bit ones through wine64)
  bool wine64 = false;      // folder/wine64, for 64-bit programs
  bool wineOnPath = false;  // a "wine" on PATH, which the adapter takes when folder has neither
};

// What the check says: whether the program can run, and if not, why and what to do.
struct ArchitectureCheck {
  bool canRun = true;
  std::string problem;  // "this machine's Wine cannot run 32-bit programs (/usr/lib/wine/wine is missing)"
  std::string fix;      // "on Debian, as root: ..."
};

// Returns which loaders lie in folder as executable files, and whether PATH has a "wine".
WineLoaders FindWineLoaders(const std::string& folder = kWineLoaderFolder);

// Returns whether Wine with these loaders runs programs built for machine; a pure function.
ArchitectureCheck CheckWineRunsMachine(std::uint16_t machine, const WineLoaders& loaders);

#endif  // QUILLON_DEPENDENCIES_WINE_ARCHITECTURE_H_
