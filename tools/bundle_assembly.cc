/*
 * Builds the text and the on-disk layout of a new wrapper bundle's Contents folder. The two plist
 * builders collect an ordered list of PlistSetting values (bundle keys, identity keys, program
 * keys from SettingsFor, engine and X11 settings) and hand it to PlistDocumentText. The folder,
 * marker, copy and link functions each return false at their first failure. Copies, the marker and
 * the link go into folders that must already exist, so MakeBundleFolders comes before
 * CopyCarriedFiles and MakeX11Application. CarriedCopies is the single list of source and
 * destination pairs, walked both by the copy step and by MissingCarriedFile.
 */
#include "tools/bundle_assembly.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "bundle/bundle_layout.h"
#include "bundle/companions.h"
#include "bundle/info_plist.h"
#include "bundle/plist_layout.h"
#include "bundle/x11_settings.h"
#include "bundle_maker/set_program.h"
#include "checker/file_kinds.h"
#include "x11_server/x11_mode.h"

namespace fs = std::filesystem;

namespace {

// Each identity entry becomes a string setting with its value XML-escaped, kept in the order
// identity gives.
void AppendIdentity(const std::vector<PlistEntry>& identity, std::vector<PlistSetting>* settings) {
  for (const PlistEntry& entry : identity) {
    settings->push_back({entry.key, kStringKind, EscapeForXml(entry.value)});
  }
}

}  // namespace

// Settings are appended in a fixed order: bundle keys, identity, program keys, engine requirement,
// shutdown flag, X11 mode, then the screen when one is given.
std::string WrapperInfoPlistText(const MakeOptions& options, const std::vector<PlistEntry>& identity) {
  std::vector<PlistSetting> settings = {{"CFBundleExecutable", kStringKind, "Valnor"},
                                        {"CFBundleName", kStringKind, EscapeForXml(options.name)},
                                        {"CFBundlePackageType", kStringKind, "APPL"}};
  AppendIdentity(identity, &settings);
  // Without a program there is no program key yet: set-program adds them.
  if (!options.program.empty()) {
    SetProgramRequest request;
    // The program key holds the program's path below drive C, not options.program: the test's
    // /x/a.exe with installDir /Games/A reads back as /Games/A/a.exe.
    request.program = ProgramPathBelowDriveC(options);
    request.workdir = options.workdir;
    request.flags = options.flags;
    // SettingsFor builds the same keys set-program writes, so a bundle made with a program matches
    // one whose program is set later.
    for (const PlistSetting& setting : SettingsFor(request)) settings.push_back(setting);
  }
  // The engine text comes from the user and is escaped; the test's "Ambergate <8>" reads back
  // through the launch reader as "Ambergate &lt;8&gt;".
  settings.push_back({kEngineRequirementKey, kStringKind, EscapeForXml(options.engine)});
  // The boolean kind still carries its value as the text "true" or "false".
  settings.push_back({kQuickX11KillShutdownKey, kBooleanKind, options.quick ? "true" : "false"});
  // The X11 server's own settings, read by it at each start.
  settings.push_back({kX11ModeKey, kStringKind, EscapeForXml(CanonicalModeName(options.x11))});
  // The screen is written only when given, and its text is passed as it stands.
  if (!options.x11Screen.empty()) settings.push_back({kX11ScreenKey, kStringKind, options.x11Screen});
  return PlistDocumentText(settings);
}

// Name and package type are added only when identity keys are given; with none the plist holds
// CFBundleExecutable alone.
std::string BrackenfoldInfoPlistText(const std::vector<PlistEntry>& identity) {
  std::vector<PlistSetting> settings = {{"CFBundleExecutable", kStringKind, "Brackenfold"}};
  if (!identity.empty()) {
    settings.push_back({"CFBundleName", kStringKind, "Brackenfold"});
    settings.push_back({"CFBundlePackageType", kStringKind, "APPL"});
  }
  AppendIdentity(identity, &settings);
  return PlistDocumentText(settings);
}

// Both a full fwrite and a successful fclose are required, because buffered bytes can still fail
// when the file is closed. An empty text gives an empty file, which is how WriteX11Marker uses
// this.
bool WriteWholeFile(const std::string& path, const std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  return std::fclose(file) == 0 && written;
}

namespace {

// Creates each folder with its parents; returns false when one cannot be made.
bool MakeFolders(const std::vector<std::string>& folders) {
  for (const std::string& folder : folders) {
    std::error_code error;
    // With an error_code, a folder that already exists is not an error; only a failure to create
    // one sets error.
    fs::create_directories(folder, error);
    if (error) return false;
  }
  return true;
}

}  // namespace

bool MakeX11AppFolders(const std::string& contents) {
  // x11App is the X11 application's folder inside MacOS. The server program's parent folder and
  // the libraries' lib folder are both made below it.
  const std::string x11App = contents + kMacOSTail + "/" + kDefaultX11AppName;
  return MakeFolders({fs::path(x11App + kX11ServerInAppTail).parent_path().string(),
                      x11App + kX11LibrariesInAppTail + "/lib"});
}

bool WriteX11Marker(const std::string& contents) {
  return WriteWholeFile(contents + kMacOSTail + "/" + kDefaultX11AppName + "/" + kX11MarkerName, "");
}

// The X11 application's folders are made first; && stops at the first false, so later folders are
// not attempted.
bool MakeBundleFolders(const std::string& contents) {
  return MakeX11AppFolders(contents) &&
         MakeFolders({contents + kBrackenfoldMacOSTail, contents + kLogsTail, contents + kEngineBinTail,
                      contents + kEngineSupportTail});
}

std::vector<CarriedCopy> CarriedCopies(const CarriedFiles& files, const std::string& contents,
                                       const std::string& x11App) {
  // The order matters because CopyCarriedFiles and MissingCarriedFile stop at the first failing
  // pair: launchers, pidof, engine adapter, X11 server.
  return {{files.valnor, contents + kValnorSuffix},
          {files.brackenfold, contents + kBrackenfoldSuffix},
          {files.companions + kPidofTail, contents + kMacOSTail + kPidofTail},
          {files.companions + kEngineAdapterName, contents + kEngineProgramTail},
          {files.x11Server, X11ServerProgramPath(contents + kMacOSTail, x11App)}};
}

std::string ReplaceWithCopy(const std::string& from, const std::string& to) {
  // Written whole beside its place, then renamed over it: whatever stood there (an older
  // program, a link to another X server) is replaced in one step, never half written.
  const std::string temporary = to + ".new." + std::to_string(getpid());
  std::error_code error;
  // This clears a leftover temporary that has the same pid. copy_file resets error on success, so
  // a failed removal of an absent file does not count.
  fs::remove(temporary, error);
  fs::copy_file(from, temporary, error);
  // 0755 gives the owner read, write and execute and everyone else read and execute, so the copied
  // programs can run.
  if (!error) fs::permissions(temporary, static_cast<fs::perms>(0755), error);
  // The temporary lies in the same folder as to, so rename swaps it in at once.
  if (!error) fs::rename(temporary, to, error);
  if (!error) return "";
  // The cleanup uses its own error_code, so error keeps the cause reported in the message.
  std::error_code ignored;
  fs::remove(temporary, ignored);
  return "cannot put " + from + " at " + to + ": " + error.message();
}

bool CopyCarriedFiles(const CarriedFiles& files, const std::string& contents) {
  // Stops at the first failed copy, leaving earlier copies in place; ReplaceWithCopy's message is
  // dropped.
  for (const CarriedCopy& copy : CarriedCopies(files, contents, kDefaultX11AppName)) {
    if (!ReplaceWithCopy(copy.from, copy.to).empty()) return false;
  }
  return true;
}

std::string MissingCarriedFile(const CarriedFiles& files) {
  // Contents is empty because only the from side of each pair is checked.
  for (const CarriedCopy& copy : CarriedCopies(files, "", kDefaultX11AppName)) {
    if (!IsRegularFile(copy.from)) return "cannot find " + copy.from + " (build the project first, or install it)";
  }
  return "";
}

// The link is attempted only after the marker is written. create_symlink fails when anything
// already stands at the link path.
bool MakeX11Application(const std::string& contents) {
  if (!WriteX11Marker(contents)) return false;
  std::error_code error;
  fs::create_symlink(X11LinkTarget(kDefaultX11AppName), contents + kX11LinkTail, error);
  return !error;
}
