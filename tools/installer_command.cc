/*
 * Carries a bundle made for an installer through to its program. It runs the installer through the
 * bundle's Brackenfold within a time bound and lists what was installed. It then sets the single
 * program, asks in a dialog among several, or prints the choice. Each failing stage returns
 * through FailTool with a message saying what state the bundle is left in. A ScratchFolder made at
 * the start serves the dialog and the icon work and is removed when the function returns. Once a
 * program is set, its icon and version are written, and CheckBundle's findings decide the exit
 * status.
 */
#include "tools/installer_command.h"

#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>

#include "bundle/bundle_layout.h"
#include "bundle/info_plist.h"
#include "bundle/shell.h"
#include "bundle/text_file.h"
#include "bundle_maker/identity_update.h"
#include "bundle_maker/plist_settings.h"
#include "bundle_maker/set_program.h"
#include "bundle_maker/set_program_command.h"
#include "checker/bundle_locate.h"
#include "checker/check_bundle.h"
#include "checker/text_printer.h"
#include "platform/quit_signals.h"
#include "tools/bounded_run.h"
#include "tools/dll_warnings.h"
#include "tools/from_installer.h"
#include "tools/programs_command.h"
#include "tools/tool_usage.h"

namespace fs = std::filesystem;

namespace {

// A scratch folder of the run's own, removed when it goes.
struct ScratchFolder {
  // mkdtemp replaces the trailing XXXXXX in place and creates the folder. On failure, path stays
  // empty, which the caller tests before use.
  ScratchFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/quillon-bundle.XXXXXX";
    if (mkdtemp(&pattern[0]) != nullptr) path = pattern;
  }
  ~ScratchFolder() {
    std::error_code error;
    // The error_code form keeps a failed removal from throwing out of the destructor.
    if (!path.empty()) fs::remove_all(path, error);
  }
  std::string path;
};

// Writes the shutdown mode the maker was given into Info.plist, in place of the background mode
// the installer ran in; returns "" when done, otherwise why not.
std::string WriteShutdownMode(const BundlePaths& paths, bool quick) {
  // This is called only on the path where no program is set; the other path hands the mode to
  // SetProgram through its request.
  return WriteInfoPlistSettings(paths, {{kQuickX11KillShutdownKey, kBooleanKind, quick ? "true" : "false"}},
                                ".Info.plist.mode");
}

// Returns seconds as a whole number when it is one.
std::string FormatSeconds(double seconds) {
  char text[32];
  // %.0f rounds to the nearest whole number, so 90.4 gives "90" and 0.6 gives "1".
  std::snprintf(text, sizeof text, "%.0f", seconds);
  return text;
}

// Returns status as an exit status, -1 when the command did not exit normally.
int ExitStatusOf(int status) { return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

}  // namespace

std::vector<std::string> SetProgramOptionsFor(const MakeOptions& options) {
  std::vector<std::string> words;
  // Each option goes in as a flag word followed by its value. A workdir "C:\x", no flags and quick
  // give {"--workdir", "C:\x", "--quick"}.
  if (!options.workdir.empty()) words.insert(words.end(), {"--workdir", options.workdir});
  if (!options.flags.empty()) words.insert(words.end(), {"--flags", options.flags});
  // A mode word is always added, so the printed set-program lines keep the shutdown mode the maker
  // was given.
  words.push_back(options.quick ? "--quick" : "--background");
  return words;
}

DefaultIcon DefaultIconIn(const CarriedFiles& carried) {
  return {carried.icons + "/Quillon.icns", carried.icons + "/Quillon.png"};
}

int FinishBundleFromInstaller(const MakeOptions& o, const std::string& words, const std::string& bundle,
                              const CarriedFiles& carried) {
  const BundlePaths paths = PathsForContents(bundle + "/Contents");
  ScratchFolder scratch;
  // This is checked before the installer runs, because the dialog and icon steps need the folder
  // later.
  if (scratch.path.empty()) return FailTool("cannot create a scratch folder (TMPDIR or /tmp)");

  // The installer, through the bundle's own Brackenfold: its guard, X server and engine; for a
  // bounded time, past which Brackenfold gets the SIGTERM of a user's quit.
  std::printf("quillon-bundle: running the installer %s through the bundle's Brackenfold\n", o.installer.c_str());
  // The flush makes this line appear before anything the installer's run writes to the same
  // output.
  std::fflush(stdout);
  const BoundedRunEnd end =
      RunWithinBound(ComposeRunInstallerCommand(bundle, o.installer, words), o.installerSeconds, kLauncherEndSeconds);
  const std::string wineLog = paths.contents + kLogsTail + "/" + kWineLogName;
  // This outcome is tested first because its message warns that the bundle may still be claimed
  // and its servers may still run, which none of the later outcomes says.
  if (end.killed) {
    return FailTool("Brackenfold did not end within " + FormatSeconds(kLauncherEndSeconds) +
                    " seconds of its SIGTERM and was killed; " + bundle +
                    " may still be claimed and its X server and Wine server may still run");
  }
  if (end.overBound) {
    return FailTool("the installer did not finish within " + FormatSeconds(o.installerSeconds) +
                    " seconds, so its run was ended as a quit ends it (Brackenfold ended the engine and released "
                    "the bundle); it may be waiting for an answer in a window that nobody can see. Try its own "
                    "silent switches with --installer-args \"WORDS\", a longer bound with --installer-timeout "
                    "SECONDS, or a run on a desktop without --unattended to see what it shows; see " + wineLog +
                    " for what it did. " + bundle + " is left without a program");
  }
  // QuitSignal is also consulted, so a quit that arrives after the run has ended still stops the
  // program choice.
  if (end.quit || QuitSignal() != 0) return FailTool("stopped by a quit signal; " + bundle + " is left without a program");
  const int ran = ExitStatusOf(end.status);
  if (ran != 0) {
    return FailTool("Brackenfold ended with status " + std::to_string(ran) + "; see " + paths.contents +
                    kLogsTail + "/" + kWineLogName + " for what the installer did");
  }

  // What it installed: a Start Menu shortcut and its target are one program.
  std::vector<std::string> notes;
  const std::vector<ListedProgram> programs = ListBundlePrograms(paths.contents, &notes);
  for (const std::string& note : notes) std::fprintf(stderr, "quillon-bundle: %s\n", note.c_str());
  std::string chosen;
  // One program is taken without asking. Several go to the dialog, which returns "" when none
  // could be shown or chosen.
  if (programs.size() == 1) {
    chosen = programs[0].path;
  } else if (programs.size() > 1) {
    chosen = ChooseProgramInDialog(o.name, programs, scratch.path);
  }
  if (chosen.empty()) {
    // The mode is written before the no-program failure too, so every bundle left on this path has
    // the maker's mode in place of the installer's background mode.
    const std::string modeFailed = WriteShutdownMode(paths, o.quick);
    if (!modeFailed.empty()) return FailTool(modeFailed);
    if (programs.empty()) {
      return FailTool("the installer left no program in the bundle: no Start Menu shortcut leads to one, and no "
                      ".exe file came below drive_c (see " + paths.contents + kLogsTail + "/" + kWineLogName +
                      "); the bundle has no program yet: run the installer again with \"" + paths.contents +
                      kBrackenfoldSuffix + "\"");
    }
    std::fputs(DescribeProgramChoice(bundle, programs, SetProgramOptionsFor(o)).c_str(), stdout);
    // Leaving the choice to the user counts as success.
    return 0;
  }

  // The program, then its icon and version, then the check.
  SetProgramRequest request;
  request.program = chosen;
  request.workdir = o.workdir;
  request.flags = o.flags;
  request.shutdownMode = o.quick ? "quick" : "background";
  const std::string refused = SetProgram(paths, request);
  if (!refused.empty()) return FailTool("cannot make " + chosen + " the bundle's program: " + refused);
  BundleIdentity identity;
  const std::string identityFailed =
      UpdateBundleIdentity(paths, paths.driveC + chosen, DefaultIconIn(carried), scratch.path, &identity);
  if (!identityFailed.empty()) return FailTool("cannot write the bundle's icon and version: " + identityFailed);
  std::printf("quillon-bundle: the bundle's program is now %s\n", chosen.c_str());
  if (!identity.note.empty()) std::printf("quillon-bundle: note: %s\n", identity.note.c_str());
  // The DLL lines come as warnings, as for --program; the rest is wrapper-check's report.
  const std::vector<Finding> findings = PrintDllWarningsOf(CheckBundle(paths), "quillon-bundle");
  std::fputs(FormatText(paths.contents, findings, false, 0).c_str(), stdout);
  // Findings that block launching make the exit status 1, after the report has already been
  // printed.
  if (!CanLaunch(findings)) return 1;
  std::printf("%s\n", StartLineOf("quillon-bundle", paths.contents).c_str());
  return 0;
}
