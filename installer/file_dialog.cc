/*
 * Picks the installer Brackenfold runs: the path the installer argument names when that argument
 * is given, otherwise the path a file dialog writes into a scratch file. The three Compose
 * functions only build command text. ShowFileDialog runs the one that ChooseDialogForm selects.
 * ChooseInstaller keeps a fixed order: clear the scratch file, show the dialog, read its first
 * line, then remove the file. InstallerFolderOf then cuts the chosen path down to the folder the
 * installer runs in.
 */
#include "installer/file_dialog.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "bundle/bundle_paths.h"
#include "bundle/companions.h"
#include "bundle/shell.h"
#include "bundle/text_file.h"
#include "platform/process_state.h"
#include "platform/programs.h"

// Worked example of the newline escape: the source's "\\\\\\\\n" is four backslashes and n. The
// outer shell's double quotes halve that to two, the AppleScript string to one, and the inner
// shell's single quotes keep "\n" for printf to turn into a line feed.
std::string ComposeOsascriptFileDialogCommand(const std::string& scratchFile) {
  // The scratch path passes three levels: the inner shell's double quotes, the AppleScript
  // string, the outer shell's double quotes; for an ordinary path each escape is a no-op.
  const std::string scratch =
      EscapeForDoubleQuotes(EscapeForAppleScript(EscapeForDoubleQuotes(scratchFile)));
  // The chosen path reaches the inner shell as "quoted form of", and printf writes it byte for
  // byte where echo would expand backslashes.
  return std::string("/usr/bin/osascript -e \"tell application \\\"System Events\\\" to activate\" "
                     "-e \"tell application \\\"System Events\\\" to set QUESTION to (POSIX path of "
                     "(choose file with prompt \\\"") +
         kFileDialogPrompt +
         "\\\" without invisibles))\" "
         "-e \"do shell script (\\\"printf '%s\\\\\\\\n' \\\"&quoted form of QUESTION&\\\" > "
         "\\\\\\\"" +
         scratch + "\\\\\\\"\\\")\"";
}

std::string ComposeZenityFileDialogCommand(const std::string& scratchFile) {
  // There is a single shell level here: QuoteForShell quotes both the prompt and the path,
  // escaping "$" as the kdialog test shows. The tool's standard output, the chosen path, goes by
  // ">" into the scratch file.
  return std::string("zenity --file-selection --title=") + QuoteForShell(kFileDialogPrompt) +
         " > " + QuoteForShell(scratchFile);
}

std::string ComposeKdialogFileDialogCommand(const std::string& scratchFile) {
  return std::string("kdialog --getopenfilename --title ") + QuoteForShell(kFileDialogPrompt) +
         " > " + QuoteForShell(scratchFile);
}

void ShowFileDialog(const std::string& scratchFile) {
  switch (ChooseDialogForm()) {
    case DialogForm::kOsascript:
      RunShellCommand(ComposeOsascriptFileDialogCommand(scratchFile));
      return;
    case DialogForm::kZenity:
      RunShellCommand(ComposeZenityFileDialogCommand(scratchFile));
      return;
    case DialogForm::kKdialog:
      RunShellCommand(ComposeKdialogFileDialogCommand(scratchFile));
      return;
    // Nothing is written into the scratch file here, so ChooseInstaller reads it as it left it
    // cleared, and the run goes on as after a cancel.
    case DialogForm::kStandardError:
      std::fprintf(stderr,
                   "Brackenfold: no file dialog is available (osascript, or zenity or kdialog "
                   "with a display); no installer was chosen.\n");
      return;
  }
}

// Example: "/Users/u/My Setup.exe" has its last "/" at index 8, so substr(0, 9) gives "/Users/u/".
// A path ending in "/" is returned whole, and "setup.exe" or "" give "".
std::string InstallerFolderOf(const std::string& chosenPath) {
  std::string::size_type slash = chosenPath.rfind('/');
  if (slash == std::string::npos) return "";
  return chosenPath.substr(0, slash + 1);
}

std::optional<std::string> InstallerFromArguments(char** argv, const std::string& workingFolder) {
  if (argv == nullptr || argv[0] == nullptr) return std::nullopt;
  const std::size_t nameLength = std::strlen(kInstallerArgument);
  // argv[0] is skipped, and the first word naming the installer argument wins:
  // "--installer=sub/setup.exe --installer /other.exe" gives "/work/sub/setup.exe".
  for (char** word = argv + 1; *word != nullptr; ++word) {
    std::string path;
    if (std::strcmp(*word, kInstallerArgument) == 0) {
      if (word[1] != nullptr) path = word[1];
    } else if (std::strncmp(*word, kInstallerArgument, nameLength) == 0 && (*word)[nameLength] == '=') {
      path = *word + nameLength + 1;
    } else {
      continue;
    }
    // An empty path is returned as it is, not made absolute, so ChooseInstaller can refuse it
    // rather than show the dialog; a bare "--installer" at the end and "--installer=" both land
    // here.
    return path.empty() ? path : MakeAbsolutePath(path, workingFolder);
  }
  return std::nullopt;
}

std::string ChooseInstaller(char** argv, const std::string& scratchFile) {
  std::optional<std::string> given = InstallerFromArguments(argv, CurrentWorkingFolder());
  if (given) {
    struct stat status;
    // stat with S_ISREG rejects a folder as well as a missing file, and the empty check keeps ""
    // from ever reaching stat.
    if (!given->empty() && stat(given->c_str(), &status) == 0 && S_ISREG(status.st_mode)) return *given;
    std::fprintf(stderr, "Brackenfold: %s names no installer file (\"%s\"); nothing was run.\n",
                 kInstallerArgument, given->c_str());
    // Returning "" leaves the program with no installer, so the engine runs nothing, as after a
    // cancelled dialog.
    return "";
  }
  // A scratch file cleared first, so a cancel never reads a leftover path; read, then removed.
  RemoveLeftoverFile(scratchFile);
  ShowFileDialog(scratchFile);
  const std::string chosenPath = ReadFirstLine(scratchFile);
  RunShellCommand(ComposeRemoveScratchFileCommand(scratchFile));
  return chosenPath;
}
