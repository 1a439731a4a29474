#include "engine/wine_log.h"

#include <cctype>

#include "bundle/text_file.h"

namespace {

bool StartsWith(const std::string& text, const std::string& head) {
  return text.compare(0, head.size(), head) == 0;
}

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Returns the part of a Wine "err:module:" line after that channel, with the thread number
// that Wine puts in front ("00c4:") passed over; "" for any other line. Wine writes these
// lines itself; a program's own "err:" lines name other channels or none.
std::string ModuleErrorOf(const std::string& line, std::string* thread) {
  const std::string channel = "err:module:";
  std::size_t start = 0;
  if (!StartsWith(line, channel)) {
    while (start < line.size() && start < 8 &&
           std::isxdigit(static_cast<unsigned char>(line[start]))) {
      ++start;
    }
    if (start == 0 || start >= line.size() || line[start] != ':') return "";
    ++start;
  }
  if (line.compare(start, channel.size(), channel) != 0) return "";
  *thread = line.substr(0, start);
  return line.substr(start + channel.size());
}

// Reads "«head»«first»«middle»«second»«tail»" from text, filling *first and *second; returns
// false when text is not of that form.
bool ReadTwoValues(const std::string& text, const std::string& head, const std::string& middle,
                   const std::string& tail, std::string* first, std::string* second) {
  if (!StartsWith(text, head)) return false;
  const std::size_t middleAt = text.find(middle, head.size());
  if (middleAt == std::string::npos) return false;
  const std::size_t tailAt = text.find(tail, middleAt + middle.size());
  if (tailAt == std::string::npos) return false;
  *first = text.substr(head.size(), middleAt - head.size());
  *second = text.substr(middleAt + middle.size(), tailAt - middleAt - middle.size());
  return true;
}

// Returns the program path as Wine writes it in a wide string: doubled backslashes made single.
std::string UnescapeWidePath(const std::string& text) {
  std::string path;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') ++i;
    path += text[i];
  }
  return path;
}

void Decide(WineLogReading* reading, ProgramEnd end, StartFailure failure, const std::string& line) {
  reading->report.end = end;
  reading->report.failure = failure;
  reading->report.decidingLine = line;
}

// Takes in a line of Wine's loader: the first DLL it could not find or load is kept for the
// verdict line of the same thread that follows ("Importing dlls for ... failed"), which decides.
// The first DLL is the cause: a DLL that failed to load because a DLL it needs is missing
// comes after the missing one.
bool TakeModuleError(WineLogReading* reading, const std::string& line, const std::string& thread,
                     const std::string& error) {
  std::string dll;
  std::string neededBy;
  // "import_dll Library X (which is needed by L"Y") not found"
  StartFailure failure = StartFailure::kNone;
  if (ReadTwoValues(error, "import_dll Library ", " (which is needed by L\"", "\") not found", &dll,
                    &neededBy)) {
    failure = StartFailure::kMissingDll;
  } else if (ReadTwoValues(error, "import_dll Loading library ", " (which is needed by L\"",
                           "\") failed", &dll, &neededBy)) {
    failure = StartFailure::kDllNotLoadable;
  } else {
    // "LdrInitializeThunk Importing dlls for L"Y" failed, status c0000135"
    const std::size_t blank = error.find(' ');
    if (blank == std::string::npos) return false;
    const std::string verdict = error.substr(blank + 1);
    if (!StartsWith(verdict, "Importing dlls for L\"") ||
        verdict.find("\" failed, status ") == std::string::npos) {
      return false;
    }
    if (reading->pendingFailure == StartFailure::kNone || reading->pendingThread != thread) {
      Decide(reading, ProgramEnd::kCouldNotStart, StartFailure::kLoaderFailed, line);
    } else {
      Decide(reading, ProgramEnd::kCouldNotStart, reading->pendingFailure, reading->pendingDllLine);
      reading->report.dll = reading->pendingDll;
      reading->report.neededBy = reading->pendingNeededBy;
    }
    return true;
  }
  if (reading->pendingFailure != StartFailure::kNone && reading->pendingThread == thread) return false;
  reading->pendingFailure = failure;
  reading->pendingThread = thread;
  reading->pendingDllLine = line;
  reading->pendingDll = dll;
  reading->pendingNeededBy = UnescapeWidePath(neededBy);
  return false;
}

}  // namespace

bool TakeWineLogLine(WineLogReading* reading, const std::string& rawLine) {
  if (reading->report.end != ProgramEnd::kNormal) return true;
  if (rawLine.size() > kLongestWineLine) return false;
  std::string line = rawLine;
  if (!line.empty() && line.back() == '\r') line.pop_back();

  std::string thread;
  const std::string moduleError = ModuleErrorOf(line, &thread);
  if (!moduleError.empty()) return TakeModuleError(reading, line, thread, moduleError);

  // The table of Wine's other start-failure and crash lines, each in the form Wine prints it.
  struct Row {
    const char* head;        // the line begins with this
    const char* inside;      // ... holds this after the head ("" for anything)
    const char* tail;        // ... and ends with this ("" for anything)
    ProgramEnd end;
    StartFailure failure;
  };
  static const Row kTable[] = {
      // The engine adapter found no Wine loader for the program's architecture.
      {"engine: ", "-bit Windows program, but this machine's Wine cannot run ", "",
       ProgramEnd::kCouldNotStart, StartFailure::kMissingArchitecture},
      // start.exe, which Wine hands a file it cannot load as a program.
      {"ShellExecuteEx failed: ", "", "", ProgramEnd::kCouldNotStart, StartFailure::kNoWindowsProgram},
      // Older Wine (and some engines on macOS) say it this way.
      {"wine: Bad EXE format for ", "", "", ProgramEnd::kCouldNotStart, StartFailure::kNoWindowsProgram},
      {"winevdm: ", " is a DOS application, you need to install DOSBox", "",
       ProgramEnd::kCouldNotStart, StartFailure::kDosProgram},
      // Wine's loader, before the program's own code runs.
      {"wine: could not load ", "", "", ProgramEnd::kCouldNotStart, StartFailure::kLoaderFailed},
      {"wine: failed to start ", "", "", ProgramEnd::kCouldNotStart, StartFailure::kLoaderFailed},
      // An exception that nothing handled: "wine: Unhandled page fault on write access to ...
      // at address ... (thread 00d4), starting debugger..."
      {"wine: Unhandled ", "", ", starting debugger...", ProgramEnd::kCrashed, StartFailure::kNone},
      // winedbg's report of it, when Wine's own line is missing.
      {"Unhandled exception: ", " in 64-bit code (", "", ProgramEnd::kCrashed, StartFailure::kNone},
      {"Unhandled exception: ", " in 32-bit code (", "", ProgramEnd::kCrashed, StartFailure::kNone},
  };
  for (const Row& row : kTable) {
    if (!StartsWith(line, row.head)) continue;
    if (*row.inside != '\0' && line.find(row.inside, std::char_traits<char>::length(row.head)) ==
                                   std::string::npos) {
      continue;
    }
    if (*row.tail != '\0' && !EndsWith(line, row.tail)) continue;
    Decide(reading, row.end, row.failure, line);
    return true;
  }
  return false;
}

ProgramEndReport JudgeWineLog(const std::string& path) {
  WineLogReading reading;
  ScanLines(path, [&reading](const std::string& line) { return !TakeWineLogLine(&reading, line); });
  return reading.report;
}

std::string RuntimeOfDll(const std::string& dll) {
  std::string name;
  for (char c : dll) name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // msvcrt.dll is Windows's own C library, not part of a Visual C++ runtime.
  for (const char* head : {"msvcp", "vcruntime", "msvcr"}) {
    if (StartsWith(name, head) && name != "msvcrt.dll") return "the Microsoft Visual C++ runtime";
  }
  for (const char* head : {"d3dx9_", "d3dcompiler_", "xinput", "xaudio"}) {
    if (StartsWith(name, head)) return "DirectX";
  }
  if (name == "mscoree.dll" || name == "mscoree") return ".NET Framework";
  return "";
}
