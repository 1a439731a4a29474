#include "engine/program_end.h"

#include <sys/stat.h>

#include "bundle/companions.h"
#include "engine/dialogs.h"
#include "platform/quit_signals.h"

namespace {

// Returns true when the file at path was last written before the file at reference; false
// when either cannot be seen (then nothing tells the log apart as older).
bool IsOlderThan(const std::string& path, const std::string& reference) {
  struct stat file {};
  struct stat claim {};
  if (stat(path.c_str(), &file) != 0 || stat(reference.c_str(), &claim) != 0) return false;
  return file.st_mtime < claim.st_mtime;
}

}  // namespace

std::string WineLogPath(const std::string& macos) { return LogsFolder(macos) + "/LastWine.log"; }

ProgramEndReport JudgeThisRunsWineLog(const std::string& macos) {
  const std::string log = WineLogPath(macos);
  // The instance file, as the bundle's paths name it, was written when this run claimed the bundle.
  if (IsOlderThan(log, macos + "/../.AlreadyRunningPID")) return ProgramEndReport();
  return JudgeWineLog(log);
}

bool ReportProgramEnd(const std::string& macos, const std::string& program) {
  if (QuitSignal() != 0) return false;
  const std::string message =
      ProgramEndMessage(macos, program, JudgeThisRunsWineLog(macos));
  if (message.empty()) return false;
  ShowMessageDialog(message);
  return true;
}
