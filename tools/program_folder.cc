/*
 * Handles a --program that names a folder or an archive. KindOfProgramSource tells what the path
 * is. PrepareFolderProgram copies or unpacks it into work/.program, then picks the program with
 * FindProgramsIn and ChooseFolderProgram, asking a dialog when several remain.
 * MoveFolderProgramIntoPrefix later renames that folder into drive_c at options.installDir.
 * Failures come back as message strings; "" means done, or a quit signal, which callers check for
 * themselves.
 */
#include "tools/program_folder.h"

#include <cstdio>
#include <filesystem>

#include "checker/file_kinds.h"
#include "platform/quit_signals.h"
#include "tools/archive_reader.h"
#include "tools/entry_paths.h"
#include "tools/from_installer.h"
#include "tools/message_quote.h"
#include "tools/program_files.h"
#include "tools/program_unpack.h"

namespace fs = std::filesystem;

// kWindowsProgram is also the answer given alongside every refusal, so callers must look at
// *refusal and not only at the kind.
ProgramSourceKind KindOfProgramSource(const std::string& path, std::string* refusal) {
  refusal->clear();
  if (IsFolder(path)) return ProgramSourceKind::kFolder;
  if (!IsRegularFile(path)) {
    *refusal = "the program " + QuoteForMessage(path) + " is not a file or a folder";
    return ProgramSourceKind::kWindowsProgram;
  }
  switch (KindOfWindowsFile(path)) {
    case WindowsFileKind::kProgram:
    // A file that only begins with "MZ" is accepted as a lone program here, though FindProgramsIn
    // would not count it.
    case WindowsFileKind::kMzOnly:
      return ProgramSourceKind::kWindowsProgram;
    case WindowsFileKind::kDll:
      *refusal = "the program " + QuoteForMessage(path) +
                 " is a DLL, not a program: give the program that uses it, or the folder that holds both";
      return ProgramSourceKind::kWindowsProgram;
    case WindowsFileKind::kUnreadable:
      *refusal = "the program " + QuoteForMessage(path) + " cannot be read";
      return ProgramSourceKind::kWindowsProgram;
    // Any other file falls through to the archive test, which goes by content, so "app.dat"
    // holding a tar.xz is an archive.
    case WindowsFileKind::kOther:
      break;
  }
  if (IsReadableArchive(path)) return ProgramSourceKind::kArchive;
  *refusal = "the program " + QuoteForMessage(path) +
             " is neither a Windows program (a file beginning with \"MZ\") nor an archive that "
             "quillon-bundle reads (zip, 7z, tar, tar.gz, tar.bz2, tar.xz or tar.zst)";
  return ProgramSourceKind::kWindowsProgram;
}

std::vector<std::string> FindProgramsIn(const std::string& folder) {
  std::vector<std::string> programs;
  for (const std::string& exe : FindFilesBelow(folder, ".exe", false)) {
    // FindFilesBelow gives "/bin/Tool.EXE". It is joined to folder for the check, and substr(1)
    // drops its leading "/" for the result.
    if (!IsUninstaller(exe) && IsWindowsProgram(folder + exe)) programs.push_back(exe.substr(1));
  }
  return programs;
}

FolderProgramChoice ChooseFolderProgram(const std::vector<std::string>& programs, const std::string& exe,
                                        WindowsFileKind exeKind, const std::string& source) {
  FolderProgramChoice choice;
  // A named --exe decides alone: programs is not consulted, so a named uninstaller, or a file the
  // search left out, is still taken.
  if (!exe.empty()) {
    switch (exeKind) {
      case WindowsFileKind::kProgram:
        choice.chosen = exe;
        break;
      case WindowsFileKind::kDll:
        choice.refusal = "--exe " + QuoteForMessage(exe) + " in " + QuoteForMessage(source) + " is a DLL, not a program";
        break;
      case WindowsFileKind::kUnreadable:
        choice.refusal = "--exe " + QuoteForMessage(exe) + ": there is no such file in " + QuoteForMessage(source);
        break;
      // This covers kMzOnly and kOther, so an MZ-only file named by --exe is refused, even though
      // the same file given as --program is accepted.
      default:
        choice.refusal = "--exe " + QuoteForMessage(exe) + " in " + QuoteForMessage(source) + " is not a Windows program";
        break;
    }
    return choice;
  }
  if (programs.size() == 1) {
    choice.chosen = programs[0];
  } else if (programs.size() > 1) {
    choice.candidates = programs;
  } else {
    choice.refusal = "there is no Windows program in " + QuoteForMessage(source) +
                     " (the programs counted are .exe files that are Windows programs, not DLLs, and "
                     "not uninstallers, whose names hold \"unins\")";
  }
  return choice;
}

std::string CleanExeOption(std::string* exe) {
  std::string clean;
  const std::string why = CleanEntryPath(*exe, &clean);
  // CleanEntryPath can succeed with an empty result, as for "./", which names the folder itself
  // and is refused here.
  if (!why.empty() || clean.empty()) {
    return "--exe " + QuoteForMessage(*exe) + " must be a file's path inside the folder or archive; it " +
           (why.empty() ? "names the folder itself" : why);
  }
  *exe = clean;
  return "";
}

std::string PrepareFolderProgram(ProgramSourceKind kind, const std::string& work, bool workdirGiven,
                                 MakeOptions* options, FolderProgram* prepared) {
  MakeOptions& o = *options;
  const std::string exe = o.exe;
  std::error_code error;
  fs::create_directories(work, error);
  if (error) return "cannot create the bundle's folders in " + o.dest;
  const std::string folder = work + "/.program";
  const bool archive = kind == ProgramSourceKind::kArchive;
  std::printf("quillon-bundle: %s %s into the program's folder\n", archive ? "unpacking" : "copying",
              o.program.c_str());
  // The line is flushed before the copy or unpack, which can take long, so that it shows at once.
  std::fflush(stdout);
  const std::string failed = archive ? UnpackProgramArchive(o.program, folder) : CopyProgramFolder(o.program, folder);
  // A quit is checked before failure, so a copy stopped by a signal returns "" and the caller sees
  // the signal.
  if (QuitSignal() != 0) return "";
  if (!failed.empty()) return failed + "; nothing of it was kept, and no bundle was made";
  prepared->folder = folder;

  const FolderProgramChoice choice = ChooseFolderProgram(
      FindProgramsIn(folder), exe, exe.empty() ? WindowsFileKind::kUnreadable : KindOfWindowsFile(folder + "/" + exe),
      o.program);
  if (!choice.refusal.empty()) return choice.refusal;
  std::string chosen = choice.chosen;
  if (chosen.empty()) {
    prepared->found = QuoteForMessage(o.program) + " holds";
    const std::string foundAs = std::string(archive ? "in the archive " : "in the folder ") + fs::path(o.program).filename().string();
    for (const std::string& candidate : choice.candidates) {
      // Candidates are listed by their place below drive_c. With installDir "/Program Files/App",
      // "bin/tool.exe" becomes "/Program Files/App/bin/tool.exe", and the substr below strips the
      // prefix back off a picked path.
      prepared->candidates.push_back({o.installDir + "/" + candidate, foundAs});
    }
    const std::string picked = ChooseProgramInDialog(o.name, prepared->candidates, work, prepared->found);
    if (!picked.empty()) {
      chosen = picked.substr(o.installDir.size() + 1);
      // Once a program is picked, no candidates are left for the caller to report.
      prepared->candidates.clear();
    }
  }
  if (chosen.empty()) {
    // set-program puts each program's own folder as its working folder unless one is given.
    if (!workdirGiven) o.workdir.clear();
    return "";
  }
  o.exe = chosen;
  // The default working folder is the chosen program's own folder below drive_c, so it follows
  // installDir.
  if (!workdirGiven) o.workdir = fs::path(ProgramPathBelowDriveC(o)).parent_path().string();
  bool showUsage = false;
  // CompleteMakeOptions sees the chosen exe and workdir; its showUsage flag is not used here.
  const std::string refusal = CompleteMakeOptions(&o, &showUsage);
  if (!refusal.empty()) return refusal;
  prepared->exe = folder + "/" + chosen;
  std::printf("quillon-bundle: the bundle's program is %s\n", ProgramPathBelowDriveC(o).c_str());
  return "";
}

std::string MoveFolderProgramIntoPrefix(const FolderProgram& prepared, const std::string& driveC,
                                        const MakeOptions& options) {
  const fs::path place = driveC + options.installDir;
  std::error_code error;
  // Each step runs only when the one before it succeeded, so the message names the first failure.
  // remove_all clears whatever a copied prefix already held at that place.
  fs::create_directories(place.parent_path(), error);
  if (!error) fs::remove_all(place, error);
  if (!error) fs::rename(prepared.folder, place, error);
  if (!error && !options.workdir.empty()) fs::create_directories(driveC + options.workdir, error);
  if (error) return "cannot move the program's folder into the Wine prefix: " + error.message();
  return "";
}
