// The bundle maker's way with a program given as a folder or an archive: telling what
// --program names, bringing the folder into the partial bundle whole, choosing its program and
// moving the folder into the Wine prefix.
#ifndef QUILLON_TOOLS_PROGRAM_FOLDER_H_
#define QUILLON_TOOLS_PROGRAM_FOLDER_H_

#include <string>
#include <vector>

#include "tools/make_options.h"
#include "tools/programs_command.h"
#include "tools/windows_program.h"

// What --program names.
enum class ProgramSourceKind {
  kWindowsProgram,  // a file beginning with "MZ" (not a DLL): copied in alone, as always
  kFolder,          // a folder: copied in whole as the program's folder
  kArchive,         // an archive: unpacked as the program's folder
};

// Returns what path names; *refusal gets why it can be none of them ("" when it can).
ProgramSourceKind KindOfProgramSource(const std::string& path, std::string* refusal);

// Returns the .exe files (any letter case) below folder that count as its programs: Windows
// programs (PE images that are not DLLs) whose names do not hold "unins" (uninstallers); each
// as its path in the folder, without a leading "/", in byte order.
std::vector<std::string> FindProgramsIn(const std::string& folder);

// How the bundle's program is chosen in its folder.
struct FolderProgramChoice {
  std::string chosen;                   // its path in the folder; "" when none is chosen
  std::vector<std::string> candidates;  // several, none named: all of them, for the user
  std::string refusal;                  // why no bundle can be made; "" when one can
};

// Returns the choice among programs (as FindProgramsIn gives them): exe, a clean path in the
// folder (""  when --exe was not given), when it is a Windows program (exeKind); else the only
// one; else several to choose from; none is refused, naming source.
FolderProgramChoice ChooseFolderProgram(const std::vector<std::string>& programs, const std::string& exe,
                                        WindowsFileKind exeKind, const std::string& source);

// Cleans --exe in *exe (as CleanEntryPath does); returns why it cannot name a file inside a
// folder or archive, "" when it can.
std::string CleanExeOption(std::string* exe);

// The program's folder, ready in the partial bundle.
struct FolderProgram {
  std::string folder;                     // where it lies in the partial bundle; "" for none
  std::string exe;                        // the chosen program there; "" when none is chosen
  std::vector<ListedProgram> candidates;  // the programs left to the user to choose from
  std::string found;                      // how the messages about them begin: "\"F\" holds"
};

// Brings the folder or archive that options->program names into the folder work/.program and
// chooses its program: --exe (cleaned already), else the only one, else (several) the one chosen in a list dialog
// on a desktop. Sets options->exe to it and, unless workdirGiven, options->workdir to its
// folder; with none chosen, leaves the candidates in *prepared and workdir as given. Returns ""
// when done or when a quit signal came in (the caller looks), otherwise why no bundle can be made.
std::string PrepareFolderProgram(ProgramSourceKind kind, const std::string& work, bool workdirGiven,
                                 MakeOptions* options, FolderProgram* prepared);

// Moves the prepared folder to options.installDir below driveC (replacing what lies there in a
// copied prefix) and makes the working folder; returns "" when done, otherwise why not.
std::string MoveFolderProgramIntoPrefix(const FolderProgram& prepared, const std::string& driveC,
                                        const MakeOptions& options);

#endif  // QUILLON_TOOLS_PROGRAM_FOLDER_H_
