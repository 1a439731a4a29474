// The run both launchers share after their guard: from the X11 application to the end, for the
// program each of them hands over.
#ifndef QUILLON_ENGINE_RUN_H_
#define QUILLON_ENGINE_RUN_H_

#include <optional>
#include <string>

#include "bundle/info_plist.h"
#include "engine/run_end.h"
#include "engine/wine_launch.h"

// What differs between the two launchers' runs: the program, where and how the engine runs it,
// whether it is checked first, and whether the run goes on at all.
struct ProgramToRun {
  std::string engineRequirement;     // for IsEngineInstalled
  std::string quickX11KillShutdown;  // the mode: quick, or background for the exact text "false"
  std::string program;               // the engine command's program piece
  ProgramPath programPath = ProgramPath::kBelowDriveC;  // how program names the program
  std::string workingFolder;         // the folder the engine runs it in
  std::string flags;                 // the extra words after the program
  std::optional<std::string> exeToCheck;  // the path IsExeInstalled checks, when it is checked
  bool goOn = true;                  // false ends the run after the engine check
};

// Returns the program that Info.plist names: the command line below driveC, run in driveC +
// workdir with its flags, checked at driveC + cmdLine first.
ProgramToRun WrapperProgram(const std::string& driveC, const LaunchConfig& config);

// Returns the installer the user chose: by its full path, run in installerFolder with no extra
// words, not checked; the run goes on only when chosenPath is not empty.
ProgramToRun InstallerProgram(const std::string& engineRequirement,
                              const std::string& quickX11KillShutdown,
                              const std::string& chosenPath, const std::string& installerFolder);

// Runs program in the wrapper whose claim run holds: X11 application, engine check, program
// check, display, X11 server, readiness, engine, wait, end. A failed step ends the run as
// run_end says, with a message where the step has one. Returns the launcher's exit status.
int RunProgram(const ProgramToRun& program, RunInHand* run);

#endif  // QUILLON_ENGINE_RUN_H_
