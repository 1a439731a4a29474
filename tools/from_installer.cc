/*
 * Builds the shell commands and texts needed once an installer has run: the Brackenfold command
 * that runs it, a zenity list dialog command, set-program lines and the printed choice. Every path
 * and caption passes through QuoteForShell, while set-program options are quoted only when
 * ShellWord finds characters outside a plain set. ChooseProgramInDialog ties these together. It
 * runs the dialog command, reads the first line the dialog wrote to a scratch file, and accepts
 * that line only when it equals a candidate's path.
 */
#include "tools/from_installer.h"

#include <sys/wait.h>

#include <cstdio>

#include "bundle/bundle_layout.h"
#include "bundle/installer_arguments.h"
#include "bundle/shell.h"
#include "bundle/text_file.h"
#include "platform/programs.h"

std::string ComposeRunInstallerCommand(const std::string& bundleApp, const std::string& setup,
                                       const std::string& words) {
  // exec replaces the shell with Brackenfold. With empty words, the --installer-args pair is left
  // out entirely rather than passed empty, as the tests expect.
  return "exec " + QuoteForShell(bundleApp + "/Contents" + kBrackenfoldSuffix) + " " + kInstallerArgument + " " +
         QuoteForShell(setup) + (words.empty() ? "" : std::string(" ") + kInstallerArgsArgument + " " + QuoteForShell(words));
}

std::string ComposeProgramListDialogCommand(const std::string& bundleName,
                                            const std::vector<ListedProgram>& candidates,
                                            const std::string& outFile, const std::string& found) {
  std::string sentence = found;
  // The ASCII-only capital lets found open the sentence: "the installer installed" becomes "The
  // installer installed several programs. ...".
  if (!sentence.empty() && sentence[0] >= 'a' && sentence[0] <= 'z') sentence[0] = static_cast<char>(sentence[0] - 'a' + 'A');
  std::string command = "zenity --list --title=" + QuoteForShell("Quillon: " + bundleName) +
                        " --text=" +
                        QuoteForShell(sentence + " several programs. Which one "
                                      "should the bundle \"" + bundleName + "\" open?") +
                        " --column=Program --column=" + QuoteForShell("Found as") +
                        " --print-column=1 --width=760 --height=320";
  for (const ListedProgram& candidate : candidates) {
    // Each candidate gives two cells, matching the two columns. With --print-column=1, zenity
    // prints only the path, which the redirect below writes to outFile.
    command += " " + QuoteForShell(candidate.path) + " " + QuoteForShell(candidate.foundAs);
  }
  return command + " > " + QuoteForShell(outFile);
}

namespace {

// Returns word as it stands when the shell reads it unchanged, else quoted.
std::string ShellWord(const std::string& word) {
  // An empty word is never plain, so it goes through QuoteForShell instead of being written bare
  // and vanishing from the line.
  const bool plain = !word.empty() && word.find_first_not_of(
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_./=") == std::string::npos;
  return plain ? word : QuoteForShell(word);
}

}  // namespace

std::string ComposeSetProgramLine(const std::string& bundleApp, const std::string& path,
                                  const std::vector<std::string>& options) {
  std::string line = "quillon-bundle set-program " + QuoteForShell(bundleApp) + " " + QuoteForShell(path);
  for (const std::string& option : options) line += " " + ShellWord(option);
  return line;
}

std::string DescribeProgramChoice(const std::string& bundleApp,
                                  const std::vector<ListedProgram>& candidates,
                                  const std::vector<std::string>& options, const std::string& found) {
  std::string text = "quillon-bundle: " + found + " " + std::to_string(candidates.size()) + " programs:\n";
  for (const ListedProgram& candidate : candidates) text += candidate.path + "\t" + candidate.foundAs + "\n";
  text += "quillon-bundle: the bundle has no program yet; make one of them its program with one of these lines:\n";
  for (const ListedProgram& candidate : candidates) {
    text += ComposeSetProgramLine(bundleApp, candidate.path, options) + "\n";
  }
  return text;
}

std::string ChooseProgramInDialog(const std::string& bundleName,
                                  const std::vector<ListedProgram>& candidates,
                                  const std::string& workFolder, const std::string& found) {
  if (ChooseDialogForm() != DialogForm::kZenity) return "";
  const std::string out = workFolder + "/chosen-program.txt";
  // The file is removed first, so one left by an earlier run is never read as this run's answer.
  RemoveLeftoverFile(out);
  std::fprintf(stderr, "quillon-bundle: %s %zu programs; choose the bundle's program in the dialog\n",
               found.c_str(), candidates.size());
  const int status = RunShellCommand(ComposeProgramListDialogCommand(bundleName, candidates, out, found));
  const std::string chosen = ReadFirstLine(out);
  // The file is removed before the status is judged, so the scratch file goes whatever the dialog
  // did.
  RemoveLeftoverFile(out);
  // A cancelled dialog exits non-zero, so whatever it wrote is ignored.
  if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return "";
  // Only a listed path is taken, whatever the dialog wrote.
  for (const ListedProgram& candidate : candidates) {
    if (candidate.path == chosen) return chosen;
  }
  return "";
}
