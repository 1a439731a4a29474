#include "installer/installer_words.h"

#include <cstring>

#include "bundle/shell.h"
#include "installer/file_dialog.h"

std::string InstallerWordsFromArguments(char** argv) {
  if (argv == nullptr || argv[0] == nullptr) return "";
  const std::size_t nameLength = std::strlen(kInstallerArgsArgument);
  bool installerGiven = false;
  const char* words = nullptr;
  for (char** word = argv + 1; *word != nullptr; ++word) {
    if (std::strcmp(*word, kInstallerArgument) == 0) {
      installerGiven = true;
      if (word[1] != nullptr) ++word;
    } else if (std::strncmp(*word, kInstallerArgument, std::strlen(kInstallerArgument)) == 0 &&
               (*word)[std::strlen(kInstallerArgument)] == '=') {
      installerGiven = true;
    } else if (words != nullptr) {
      continue;
    } else if (std::strcmp(*word, kInstallerArgsArgument) == 0) {
      if (word[1] == nullptr) continue;
      words = *++word;
    } else if (std::strncmp(*word, kInstallerArgsArgument, nameLength) == 0 && (*word)[nameLength] == '=') {
      words = *word + nameLength + 1;
    }
  }
  return installerGiven && words != nullptr ? words : "";
}

bool IsMsiPackageName(const std::string& path) {
  if (path.size() < 4) return false;
  std::string tail = path.substr(path.size() - 4);
  for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return tail == ".msi";
}

ProgramToRun WithInstallerWords(ProgramToRun program, const std::string& words) {
  if (IsMsiPackageName(program.program)) {
    program.flags = "/i " + QuoteForShell(program.program) + (words.empty() ? "" : " " + words);
    program.program = "msiexec";
  } else {
    program.flags = words;
  }
  return program;
}
