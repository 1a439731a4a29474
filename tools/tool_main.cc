// quillon-bundle: makes wrapper bundles. "programs" lists the Windows programs a bundle's prefix
// offers, "set-program" makes one of them the bundle's program with its icon and version,
// "refresh" gives a made bundle this build's launchers and companions; anything else makes a
// bundle.
#include <string>
#include <vector>

#include "tools/carried_files.h"
#include "tools/make_command.h"
#include "tools/programs_command.h"
#include "tools/refresh_command.h"
#include "tools/set_program_identity.h"

int main(int argc, char** argv) {
  const std::vector<std::string> words(argv + 1, argv + argc);
  const std::string command = words.empty() ? "" : words[0];
  const std::vector<std::string> rest(words.begin() + (words.empty() ? 0 : 1), words.end());
  if (command == "programs") return RunProgramsCommand(rest);
  const CarriedFiles carried = FindCarriedFiles(ToolFolder(argc > 0 ? argv[0] : ""));
  if (command == "set-program") return RunSetProgramWithIdentity(rest, carried);
  if (command == "refresh") return RunRefreshCommand(rest, carried);
  return RunMakeCommand(words, carried);
}
