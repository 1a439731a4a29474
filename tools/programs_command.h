// `quillon-bundle programs BUNDLE.app`: the Windows programs a bundle's prefix offers.
#ifndef QUILLON_TOOLS_PROGRAMS_COMMAND_H_
#define QUILLON_TOOLS_PROGRAMS_COMMAND_H_

#include <string>
#include <vector>

// One program found: its path below drive_c and where it was found.
struct ListedProgram {
  std::string path;
  std::string foundAs;
};

// Returns the programs to list: first each shortcut's target (shortcuts holds the shortcut's
// path below drive_c and its target, in order; a target that is no .exe, an uninstaller, listed
// already or not a file below driveC is left out, the last with a note in *notes), then each
// .exe file not in the baseline, not an uninstaller and not listed already, marked foundAs.
std::vector<ListedProgram> ChoosePrograms(const std::string& driveC,
                                          const std::vector<std::pair<std::string, std::string>>& shortcuts,
                                          const std::vector<std::string>& exeFiles,
                                          const std::vector<std::string>& baseline,
                                          const std::string& foundAs,
                                          std::vector<std::string>* notes);

// Returns the programs the prefix of the bundle whose Contents folder is contents offers, as
// "programs" lists them; the notes it has on the way (a shortcut that leads nowhere, lnkinfo or
// the baseline missing) go into *notes.
std::vector<ListedProgram> ListBundlePrograms(const std::string& contents,
                                              std::vector<std::string>* notes);

// Runs the command with the words after "programs"; returns the exit status (0, or 1 when the
// bundle has no Wine prefix or the words are wrong).
int RunProgramsCommand(const std::vector<std::string>& words);

#endif  // QUILLON_TOOLS_PROGRAMS_COMMAND_H_
