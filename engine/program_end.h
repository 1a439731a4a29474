// Telling the user, once the engine's run has ended, that the Windows program could not start
// or crashed.
#ifndef QUILLON_ENGINE_PROGRAM_END_H_
#define QUILLON_ENGINE_PROGRAM_END_H_

#include <string>

#include "engine/wine_log.h"

// Returns macos + "/../Resources/Logs/LastWine.log", the engine's log.
std::string WineLogPath(const std::string& macos);

// Returns what this run's LastWine.log shows; a normal end when the log is older than this
// run's claim on the instance file (then the shell could not write it, and it tells of an
// earlier run).
ProgramEndReport JudgeThisRunsWineLog(const std::string& macos);

// Shows the one message (dialog and standard error) when this run's LastWine.log shows that
// program could not start or crashed; nothing after a quit signal or for a normal end.
// Returns true when it showed the message.
bool ReportProgramEnd(const std::string& macos, const std::string& program);

#endif  // QUILLON_ENGINE_PROGRAM_END_H_
