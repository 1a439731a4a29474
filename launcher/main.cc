// Valnor: runs the Windows program that the wrapper bundle's Info.plist names, from the
// instance guard to the clean-up.
#include <cstdio>
#include <string>

#include "bundle/bundle_paths.h"
#include "bundle/info_plist.h"
#include "engine/run.h"
#include "platform/process_state.h"
#include "platform/quit_signals.h"
#include "process/instance_guard.h"

int main(int, char** argv) {
  const std::string argv0 = argv[0] ? argv[0] : "";

  // Paths: the bundle is found from the invocation path, made absolute first.
  std::optional<BundlePaths> found =
      DeriveBundlePaths(MakeAbsolutePath(argv0, CurrentWorkingFolder()), kValnorSuffix);
  if (!found) {
    std::fprintf(stderr, "%s\n", NoBundleMessage("Valnor", kValnorSuffix, argv0).c_str());
    return 1;
  }
  const BundlePaths& paths = *found;

  // Guard and claim, as one step: a live launcher of this bundle, or an instance file that
  // cannot guard it, denies the start. The claim lives until the release or this process's end.
  const InstanceState guard = TestAndClaimInstance(paths.instanceFile);
  if (!guard.free) {
    ReportRefusedStart(Launcher::kValnor, paths.instanceFile, guard);
    return 0;
  }

  // Quitting: from the claim on, a quit signal ends the whole run and releases the bundle.
  WatchQuitSignals();
  RunInHand run{paths.instanceFile, paths.macos, guard, {}, {}};

  // Settings: the five keys of Info.plist, one read each.
  const LaunchConfig config = ReadLaunchConfig(paths.infoPlist);

  // Program: the command line below drive_c, in the working folder below drive_c, checked first.
  const ProgramToRun program = WrapperProgram(paths.driveC, config);

  // The run, from the X11 application to the X11 server's end.
  return RunProgram(program, &run);
}
