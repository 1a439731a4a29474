// Brackenfold: asks for a Windows installer and runs it in the wrapper bundle around it, from
// the instance guard to the clean-up.
#include <cstdio>
#include <string>

#include "bundle/bundle_paths.h"
#include "bundle/companions.h"
#include "bundle/info_plist.h"
#include "bundle/shell.h"
#include "bundle/text_file.h"
#include "engine/run.h"
#include "engine/where_it_lies.h"
#include "installer/file_dialog.h"
#include "installer/installer_words.h"
#include "platform/process_state.h"
#include "platform/quit_signals.h"
#include "platform/standard_streams.h"
#include "process/instance_guard.h"

int main(int, char** argv) {
  // Streams: a closed standard descriptor leads to /dev/null, so that no file of the bundle gets
  // one; a reader that has gone makes a write fail instead of ending the run.
  if (!PrepareStandardStreams()) return 1;
  const std::string argv0 = argv[0] ? argv[0] : "";

  // Paths: the bundle is found from the invocation path, made absolute first.
  std::optional<BundlePaths> found =
      DeriveBundlePaths(MakeAbsolutePath(argv0, CurrentWorkingFolder()), kBrackenfoldSuffix);
  if (!found) {
    std::fprintf(stderr, "%s\n", NoBundleMessage("Brackenfold", kBrackenfoldSuffix, argv0).c_str());
    return 1;
  }
  const BundlePaths& paths = *found;

  // Where it lies: a bundle that cannot work in its place (read-only, another user's, a companion
  // missing) says so before anything is started or any file changed.
  if (!IsUsableWhereItLies(paths)) return 0;

  // Guard and claim, as one step: a live launcher of this bundle, or an instance file that
  // cannot guard it, denies the start. The claim lives until the release or this process's end.
  const InstanceState guard = TestAndClaimInstance(paths.instanceFile);
  if (!guard.free) {
    ReportRefusedStart(Launcher::kBrackenfold, paths.instanceFile, guard);
    return 0;
  }

  // Quitting: from the claim on, a quit signal ends the whole run and releases the bundle.
  WatchQuitSignals();
  RunInHand run{paths.instanceFile, paths.macos, guard, {}, {}};

  // Settings: the engine requirement and the shutdown mode.
  const std::string engineRequirement =
      GetFromInfoPlist(paths.infoPlist, kEngineRequirementKey, kStringKind);
  const std::string quickX11KillShutdown =
      GetFromInfoPlist(paths.infoPlist, kQuickX11KillShutdownKey, kBooleanKind);

  // The installer: named by the --installer argument, else chosen in the file dialog.
  const std::string chosenPath = ChooseInstaller(argv, paths.tempFile);

  // Installer folder: the chosen path cut after its last "/".
  const std::string installerFolder = InstallerFolderOf(chosenPath);

  // Program: the chosen file by full path, in its own folder, with the words that came beside
  // --installer (none from a dialog); an MSI package through msiexec /i; nothing if cancelled.
  const ProgramToRun program = WithInstallerWords(
      InstallerProgram(engineRequirement, quickX11KillShutdown, chosenPath, installerFolder),
      InstallerWordsFromArguments(argv));

  // The run, from the X11 application (checked also after a cancel) to the X11 server's end.
  return RunProgram(program, &run);
}
