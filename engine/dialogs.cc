/*
 * Composes the texts a wrapper shows when a launch cannot go on, and shows them. Paths in the
 * texts come from the MacOS folder: its Contents folder, logs folder and Wine prefix.
 * ProgramEndMessage turns a ProgramEndReport into a fact, the quoted log line, advice for the kind
 * of failure, and where the whole log lies. LogAdvice explains a log's presence or absence by
 * checking the logs folder and the log's write access. ShowMessageDialog always prints the message
 * to standard error on one line first. Then it runs whichever dialog program ChooseDialogForm
 * picks, or nothing more.
 */
#include "engine/dialogs.h"

#include <cstdlib>
#include <iostream>

#include "bundle/bundle_layout.h"
#include "bundle/companions.h"
#include "bundle/shell.h"
#include "bundle/text_file.h"
#include "platform/file_access.h"
#include "platform/programs.h"

#ifndef QUILLON_PROJECT_PAGE
#error "QUILLON_PROJECT_PAGE must name the project page's web address"
#endif

namespace {

// An absolute path, so the dialog does not depend on PATH.
constexpr char kOsascript[] = "/usr/bin/osascript";

// Returns the wrapper's Contents folder as the user knows it: macos without its "/MacOS".
std::string ContentsFolderOf(const std::string& macos) {
  // When macos ends with kMacOSTail, that tail is cut off. Otherwise "/.." is appended, which
  // reaches the same parent folder without the tail having matched.
  const std::string suffix = kMacOSTail;
  if (macos.size() >= suffix.size() &&
      macos.compare(macos.size() - suffix.size(), suffix.size(), suffix) == 0) {
    return macos.substr(0, macos.size() - suffix.size());
  }
  return macos + "/..";
}

// Why a log is there or not after a start of program that should have written it.
enum class LogFate { kWritten, kNotWritten, kFolderExists };

// Returns the sentences that point the user at logName when this run wrote it (kWritten), or
// say why there is none: its folder is missing, it or the log cannot be written, or program was
// never started. kFolderExists names the log whenever its folder is there.
std::string LogAdvice(const std::string& macos, const std::string& logName,
                      const std::string& program, LogFate fate) {
  // logs and log are built only for the user to read. The checks below use LogsFolder(macos).
  const std::string logs = ContentsFolderOf(macos) + kLogsTail;
  const std::string log = logs + "/" + logName;
  const std::string namesLog = " What " + program + " printed is in the log " + logName +
                               " in the wrapper's Contents/Resources/Logs folder (" + log + ").";
  // kWritten skips every file-system check.
  if (fate == LogFate::kWritten) return namesLog;
  // This check comes before the kFolderExists return, so a missing folder is reported even for the
  // Wine server's message.
  if (!CanOpenForReading(LogsFolder(macos))) {
    return " The folder Contents/Resources/Logs is missing from the wrapper (" + logs +
           "), so the shell could not create the log " + logName + " and never started " +
           program + ". Create that folder and try again.";
  }
  if (fate == LogFate::kFolderExists) return namesLog;
  const std::string logPath = LogsFolder(macos) + "/" + logName;
  const bool folderWritable = CheckWriteAccess(LogsFolder(macos)) == WriteAccess::kWritable;
  const WriteAccess logAccess = CheckWriteAccess(logPath);
  // A log that does not exist yet counts as writable, since it can be created. An existing one
  // must be writable and must not be a folder.
  const bool logWritable = logAccess == WriteAccess::kMissing ||
                           (logAccess == WriteAccess::kWritable && !IsFolder(logPath));
  if (!folderWritable || !logWritable) {
    // Names the folder when the folder itself cannot be written, otherwise the log file.
    return " The shell could not write the log " + logName + " (" + (folderWritable ? log : logs) +
           " cannot be written), so it never started " + program +
           ". Make it writable, or copy the wrapper to a folder of your own, such as "
           "Applications, and try again.";
  }
  // Every check passed, so the log could have been written. Its absence means program was never
  // started.
  return " This run wrote no log " + logName + ", as " + program + " was never started.";
}

// Returns the path of the bundle's Wine prefix as the user finds it.
std::string PrefixFolderOf(const std::string& macos) {
  return ContentsFolderOf(macos) + kWinePrefixTail;
}

// Returns the last part of a Windows or Unix path.
std::string FileNameOf(const std::string& path) {
  const std::string::size_type cut = path.find_last_of("\\/");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Returns the sentence that says what to do about a program that could not start.
std::string StartFailureAdvice(const std::string& macos, const ProgramEndReport& report) {
  const std::string prefix = PrefixFolderOf(macos);
  switch (report.failure) {
    case StartFailure::kMissingDll:
    case StartFailure::kDllNotLoadable: {
      // An empty runtime means the DLL is not tied to a known runtime, so the generic advice below
      // follows.
      const std::string runtime = RuntimeOfDll(report.dll);
      if (!runtime.empty()) {
        return " " + report.dll + " belongs to " + runtime + ": install " + runtime +
               " into the wrapper's Wine prefix (" + prefix + ") and start the wrapper again.";
      }
      if (report.failure == StartFailure::kDllNotLoadable) {
        return " The DLL is there but may be damaged or built for the other architecture "
               "(32-bit or 64-bit): replace it with a good copy, or install the software that "
               "brings it into the wrapper's Wine prefix (" + prefix + ") again.";
      }
      return " Install the software that brings " + report.dll +
             " into the wrapper's Wine prefix (" + prefix +
             "), or put the DLL beside the program, and start the wrapper again.";
    }
    case StartFailure::kNoWindowsProgram:
      return " Wine did not take the file for a Windows program it can run: choose a Windows "
             "program (.exe); for the wrapper's own program, check that QVOEMCmdLine in "
             "Info.plist names one.";
    case StartFailure::kDosProgram:
      return " It is a DOS program, which Wine runs only with DOSBox installed.";
    case StartFailure::kMissingArchitecture:
      return " This machine's Wine cannot run programs of its architecture; the quoted line says "
             "what to install.";
    // These failures get no advice; the quoted log line and the log's location stand alone.
    case StartFailure::kLoaderFailed:
    case StartFailure::kNone:
      break;
  }
  return "";
}

}  // namespace

std::string MissingEngineMessage(const std::string& engineRequirement) {
  return "Whoops! You don't seem to have the required Quillon Engine installed for this Quillon Port. The Engine that you're missing is the " +
         engineRequirement + " Engine. Please visit the Wrenfield's Quillon Project Page for more information: " +
         QUILLON_PROJECT_PAGE;
}

std::string MissingProgramMessage() {
  return "Whoops! The Wrapper cannot start. Please check if the path to the Windows executable is correct.";
}

std::string NoX11ApplicationMessage(const std::string& macos) {
  return "Whoops! The Wrapper cannot start: no X11 server application was found in its MacOS folder (" +
         macos + "). The X11 server's application folder must hold a file named " +
         kX11MarkerName + " directly inside it, beside its Contents folder. The launch does not go on.";
}

std::string X11ServerDidNotStartMessage(const std::string& macos, const FileStamp& logBefore) {
  // The log counts as written only if its stamp changed since logBefore, which was taken before
  // the server was started.
  const bool written = HasFileBeenWrittenSince(X11LogPath(macos), logBefore);
  return "Whoops! The Wrapper's X11 server did not start, so the launch does not go on." +
         LogAdvice(macos, kX11LogName, "the X11 server",
                   written ? LogFate::kWritten : LogFate::kNotWritten);
}

std::string WineServerDidNotStartMessage(const std::string& macos) {
  // kFolderExists names LastWine's log whenever its folder is readable, without the write checks.
  return "Whoops! The Wine engine did not bring up its Wine server, so the Wrapper stops here." +
         LogAdvice(macos, kWineLogName, "the engine", LogFate::kFolderExists);
}

namespace {

// The end of both messages for a bundle whose Contents cannot be written where it lies.
const char kMustWriteInContents[] =
    ", and the Wrapper must write its state, its logs and its Wine prefix inside its own "
    "Contents folder. Copy the wrapper to a folder of your own, such as Applications, and open "
    "the copy. Nothing was started.";

}  // namespace

std::string ReadOnlyVolumeMessage(const std::string& path) {
  return "Whoops! The Wrapper cannot run where it lies: " + path +
         " is on a read-only volume (a disk image or a read-only disk)" + kMustWriteInContents;
}

std::string NotWritableMessage(const std::string& path) {
  return "Whoops! The Wrapper cannot run where it lies: this user may not write " + path +
         " (it belongs to another user, or its permissions forbid writing)" +
         kMustWriteInContents;
}

std::string PrefixOfAnotherUserMessage(const std::string& prefix) {
  return "Whoops! The Wrapper cannot run for this user: its Wine prefix " + prefix +
         " belongs to another user, and Wine runs only in a prefix of the user's own. Copy the "
         "wrapper to a folder of your own, such as Applications, and open the copy, or have the "
         "prefix handed over to this user. Nothing was started.";
}

std::string MissingCompanionMessage(const std::string& path) {
  return "Whoops! The Wrapper cannot start: its companion program " + path +
         " is missing or is not an executable file. Restore it from the wrapper's original "
         "copy, then try again. Nothing was started.";
}

std::string X11SearchNotRunMessage(const std::string& macos) {
  return "Whoops! The Wrapper cannot start: it could not run /usr/bin/find to look for its X11 "
         "server application in its MacOS folder (" + macos +
         "), so it cannot tell whether that application is there. The system may be out of "
         "processes or memory: close some programs and try again.";
}

std::string X11SearchScratchFileMessage(const std::string& scratchFile) {
  return "Whoops! The Wrapper cannot start: it could not write its scratch file " + scratchFile +
         " while looking for its X11 server application, so it cannot tell whether that "
         "application is there. Make sure that file can be written (nothing else may lie in its "
         "place), then try again.";
}

std::string ProgramEndMessage(const std::string& macos, const std::string& program,
                              const ProgramEndReport& report) {
  // An empty string means there is nothing to report.
  if (report.end == ProgramEnd::kNormal) return "";
  const std::string logs = ContentsFolderOf(macos) + kLogsTail;
  const std::string whereTheLogIs =
      " The whole log is LastWine.log in the wrapper's Contents/Resources/Logs folder (" + logs +
      "/LastWine.log).";
  const std::string quoted = " The log says: \"" + report.decidingLine + "\"";
  if (report.end == ProgramEnd::kCrashed) {
    return "Whoops! The Windows program " + program + " crashed, so the Wrapper has ended." +
           quoted + " Wine wrote where it crashed (a backtrace) into the log; the program may "
           "need a component or a Windows setting that the wrapper's Wine prefix lacks." +
           whereTheLogIs;
  }
  std::string fact = "Whoops! The Windows program " + program + " could not start";
  // Only DLL failures say who needed which DLL. FileNameOf shortens neededBy: "C:\Apps\x.exe"
  // becomes "x.exe".
  if (report.failure == StartFailure::kMissingDll || report.failure == StartFailure::kDllNotLoadable) {
    const std::string needer = FileNameOf(report.neededBy);
    fact += report.failure == StartFailure::kMissingDll
                ? ": " + needer + " needs the DLL " + report.dll +
                      ", which the wrapper's Wine prefix does not have."
                : ": " + needer + " needs the DLL " + report.dll + ", which could not be loaded.";
  } else {
    fact += ".";
  }
  // Each part after the first begins with a space, so the parts join into sentences: fact, quoted
  // line, advice, then the log's place.
  return fact + quoted + StartFailureAdvice(macos, report) + whereTheLogIs;
}

// The AppleScript escaping is applied first and the shell's escaping last. The shell then strips
// its layer, and osascript receives the AppleScript-escaped text.
std::string ComposeOsascriptDialogCommand(const std::string& message) {
  // The message is an AppleScript string inside a double-quoted shell word: escape for both.
  return std::string(kOsascript) +
         " -e \"tell application \\\"System Events\\\" to activate\" -e \"tell application "
         "\\\"System Events\\\" to display dialog \\\"" +
         EscapeForDoubleQuotes(EscapeForAppleScript(message)) +
         "\\\" buttons {\\\"OK\\\"} default button \\\"OK\\\" with icon 0\"";
}

std::string ComposeZenityDialogCommand(const std::string& message) {
  // QuoteForShell makes the message one shell word. --no-markup makes zenity show it literally
  // rather than as markup.
  return "zenity --error --no-markup --text=" + QuoteForShell(message);
}

std::string ComposeKdialogDialogCommand(const std::string& message) {
  return "kdialog --error " + QuoteForShell(message);
}

void ShowMessageDialog(const std::string& message) {
  // Line breaks are flattened only in this copy for standard error. The dialogs get the original
  // message.
  std::string line = message;
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  // Standard error always gets the message, even when a dialog follows. For kStandardError this is
  // all that happens.
  std::cerr << line << std::endl;
  switch (ChooseDialogForm()) {
    case DialogForm::kOsascript:
      // The dialog command's status is not checked; the message already reached standard error.
      RunShellCommand(ComposeOsascriptDialogCommand(message));
      return;
    case DialogForm::kZenity:
      RunShellCommand(ComposeZenityDialogCommand(message));
      return;
    case DialogForm::kKdialog:
      RunShellCommand(ComposeKdialogDialogCommand(message));
      return;
    case DialogForm::kStandardError:
      return;
  }
}
