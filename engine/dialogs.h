// Every message the launchers show the user, and the one way a message dialog is shown.
#ifndef QUILLON_ENGINE_DIALOGS_H_
#define QUILLON_ENGINE_DIALOGS_H_

#include <string>

#include "engine/wine_log.h"
#include "platform/file_access.h"

// Returns the missing-engine message, naming engineRequirement and the project page.
std::string MissingEngineMessage(const std::string& engineRequirement);

// Returns the message shown when the Windows program cannot be found.
std::string MissingProgramMessage();

// Returns the message shown when no ".X11location" marker lies below the MacOS folder.
std::string NoX11ApplicationMessage(const std::string& macos);

// Returns the message shown when the X11 server did not show up. It names LastX11.log only when
// the log has been written since logBefore was taken (right before the start); otherwise it says
// why there is none: the Logs folder is missing, it or the log cannot be written, or the server
// was never started.
std::string X11ServerDidNotStartMessage(const std::string& macos, const FileStamp& logBefore);

// Returns the message shown when path, which the Wrapper must write, lies on a read-only volume.
std::string ReadOnlyVolumeMessage(const std::string& path);

// Returns the message shown when this user may not write path, which the Wrapper must write.
std::string NotWritableMessage(const std::string& path);

// Returns the message shown when the Wine prefix at prefix belongs to another user.
std::string PrefixOfAnotherUserMessage(const std::string& prefix);

// Returns the message shown when the companion program at path is missing or cannot be run.
std::string MissingCompanionMessage(const std::string& path);

// Returns the message shown when the command that looks for the X11 server application below
// macos could not be run, so that nothing is known about the marker.
std::string X11SearchNotRunMessage(const std::string& macos);

// Returns the message shown when that search could not write its scratch file.
std::string X11SearchScratchFileMessage(const std::string& scratchFile);

// Returns the message shown when no new Wine server showed up in background mode; names LastWine.log.
std::string WineServerDidNotStartMessage(const std::string& macos);

// Returns the message shown when LastWine.log shows that the Windows program (named as the
// launcher gave it to the engine) could not start or crashed: the plain fact, the deciding line
// from the log, what to do, and where the whole log is. For a normal end, "".
std::string ProgramEndMessage(const std::string& macos, const std::string& program,
                              const ProgramEndReport& report);

// Returns the macOS dialog command: osascript with System Events, one OK button, icon 0.
std::string ComposeOsascriptDialogCommand(const std::string& message);

// Returns the zenity error dialog command: the message as plain text, one OK button.
std::string ComposeZenityDialogCommand(const std::string& message);

// Returns the kdialog error dialog command.
std::string ComposeKdialogDialogCommand(const std::string& message);

// Writes message as one line on standard error, then shows it in the first dialog form this
// machine offers (osascript, zenity, kdialog); returns once the user has closed it.
void ShowMessageDialog(const std::string& message);

#endif  // QUILLON_ENGINE_DIALOGS_H_
