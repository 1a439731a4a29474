// The installer's own words on Brackenfold's command line ("--installer-args WORDS", only beside
// "--installer"), and the program the engine then runs: an MSI package through msiexec.
#ifndef QUILLON_INSTALLER_INSTALLER_WORDS_H_
#define QUILLON_INSTALLER_INSTALLER_WORDS_H_

#include <string>

#include "bundle/installer_arguments.h"
#include "engine/run.h"

// Returns the words of the first installer-words argument among the arguments after argv[0] (a
// NULL-ended vector) when the installer argument is given too; "" otherwise, so a Brackenfold
// opened from Finder or a menu never has any. The word after "--installer" is its path, never
// taken for an argument.
std::string InstallerWordsFromArguments(char** argv);

// Returns program (the installer as InstallerProgram gives it) with the installer's words: an
// MSI package becomes the program piece "msiexec", which Wine finds among its own programs,
// with the extra words "/i", the package's quoted path and words; any other installer gets
// words as its extra words, and without words stays as it was.
ProgramToRun WithInstallerWords(ProgramToRun program, const std::string& words);

#endif  // QUILLON_INSTALLER_INSTALLER_WORDS_H_
