/*
 * Reads the installer's own words from the command line, then fits them onto the program the
 * engine runs. IsArgument checks both spellings of an argument: the separate word and the
 * "name=VALUE" form.
 */
#include "installer/installer_words.h"

#include <cstring>

#include "bundle/shell.h"
#include "installer/file_dialog.h"

namespace {

// Returns true when word is the argument named name, in its "name=VALUE" form when joined.
bool IsArgument(const char* word, const char* name, bool joined) {
  const std::size_t length = std::strlen(name);
  // In the joined form the character right after the name must be "=", so "--installer-argsx"
  // matches neither form.
  return joined ? std::strncmp(word, name, length) == 0 && word[length] == '=' : std::strcmp(word, name) == 0;
}

}  // namespace

std::string InstallerWordsFromArguments(char** argv) {
  if (argv == nullptr || argv[0] == nullptr) return "";
  bool installerGiven = false;
  const char* words = nullptr;
  for (char** word = argv + 1; *word != nullptr; ++word) {
    if (IsArgument(*word, kInstallerArgument, false)) {
      installerGiven = true;
      // Stepping over the path means a path spelled like "--installer-args" is never read as that
      // argument.
      if (word[1] != nullptr) ++word;  // its path
    } else if (IsArgument(*word, kInstallerArgument, true)) {
      installerGiven = true;
    } else if (words == nullptr && IsArgument(*word, kInstallerArgsArgument, false) && word[1] != nullptr) {
      words = *++word;
    } else if (words == nullptr && IsArgument(*word, kInstallerArgsArgument, true)) {
      words = *word + std::strlen(kInstallerArgsArgument) + 1;
    }
  }
  return installerGiven && words != nullptr ? words : "";
}

ProgramToRun WithInstallerWords(ProgramToRun program, const std::string& words) {
  if (IsMsiPackageName(program.program)) {
    // Example: "/m/My $Set Up.MSI" with "/qn" gives /i "/m/My \$Set Up.MSI" /qn. The path is
    // quoted because it now sits among the flags.
    program.flags = "/i " + QuoteForShell(program.program) + (words.empty() ? "" : " " + words);
    program.program = "msiexec";
  } else {
    program.flags = words;
  }
  return program;
}
