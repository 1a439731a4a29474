// What a run's LastWine.log tells about how the Windows program ended: the one table of Wine's
// lines that say a program could not start or crashed. Every other line, the program's own
// "err:" lines and Wine's everyday noise included, decides nothing.
#ifndef QUILLON_ENGINE_WINE_LOG_H_
#define QUILLON_ENGINE_WINE_LOG_H_

#include <cstddef>
#include <string>

// How the Windows program ended, as far as the log shows.
enum class ProgramEnd {
  kNormal,         // no line of the table: it ran and ended (whatever its exit status)
  kCouldNotStart,  // Wine or the engine adapter could not start it
  kCrashed,        // an exception that nothing handled ended it
};

// Why a program could not start, for the plain words of the message.
enum class StartFailure {
  kNone,
  kMissingDll,          // a DLL it imports is not in the prefix
  kDllNotLoadable,      // a DLL it imports is there but could not be loaded
  kNoWindowsProgram,    // Wine did not take the file for a Windows program
  kDosProgram,          // a DOS program, which needs DOSBox
  kMissingArchitecture, // the engine adapter found no Wine for the program's architecture
  kLoaderFailed,        // Wine's loader gave up on it for another reason
};

// What the log shows: how the program ended, the line that decided it (as the log holds it),
// and for a DLL the DLL's name and the program that needs it, as Wine names them.
struct ProgramEndReport {
  ProgramEnd end = ProgramEnd::kNormal;
  StartFailure failure = StartFailure::kNone;
  std::string decidingLine;
  std::string dll;
  std::string neededBy;
};

// The longest line the table looks at: Wine's own lines are far shorter, and a longer line
// (a program's data) is passed by without a search through it.
inline constexpr std::size_t kLongestWineLine = 8192;

// The state of a line-by-line reading: what has been decided, and the first DLL line seen in
// a thread (Wine's "00c4:" in front), which the loader's verdict line of that thread takes up.
struct WineLogReading {
  ProgramEndReport report;
  std::string pendingThread;
  std::string pendingDllLine;
  std::string pendingDll;
  std::string pendingNeededBy;
  StartFailure pendingFailure = StartFailure::kNone;
};

// Takes in one line of the log; returns true once the reading has decided (later lines then
// change nothing).
bool TakeWineLogLine(WineLogReading* reading, const std::string& line);

// Returns what the log at path shows, read line by line with the bounded reader (one line in
// memory, lines cut and the read stopped at the reader's limits); a log that cannot be read
// shows a normal end.
ProgramEndReport JudgeWineLog(const std::string& path);

// Returns the runtime that a well-known DLL belongs to ("the Microsoft Visual C++ runtime",
// "DirectX", ".NET Framework"), matched by its name without regard to case; "" for any other DLL.
std::string RuntimeOfDll(const std::string& dll);

#endif  // QUILLON_ENGINE_WINE_LOG_H_
