#include "tools/refresh_command.h"

#include <cstdio>
#include <filesystem>

#include "bundle/bundle_layout.h"
#include "bundle/companions.h"
#include "bundle/info_plist.h"
#include "bundle/plist_layout.h"
#include "bundle/x11_settings.h"
#include "bundle_maker/plist_settings.h"
#include "checker/bundle_locate.h"
#include "checker/file_kinds.h"
#include "display/x11_server.h"
#include "platform/file_access.h"
#include "platform/process_state.h"
#include "process/instance_guard.h"
#include "tools/bundle_assembly.h"
#include "tools/make_options.h"
#include "tools/tool_usage.h"
#include "x11_server/x11_mode.h"

namespace fs = std::filesystem;

namespace {

// What the words asked for.
struct RefreshRequest {
  std::string bundle;
  MakeOptions x11;  // only x11 and x11Screen are used; x11 is "" when not given
  std::string error;
};

RefreshRequest ParseRefreshWords(const std::vector<std::string>& words) {
  RefreshRequest request;
  request.x11.x11 = "";
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word == "--x11" || word == "--x11-screen") {
      if (i + 1 >= words.size()) {
        request.error = "option " + word + " needs a value";
        return request;
      }
      (word == "--x11" ? request.x11.x11 : request.x11.x11Screen) = words[++i];
    } else if (!word.empty() && word[0] == '-') {
      request.error = "unknown option \"" + word + "\"";
      return request;
    } else if (request.bundle.empty()) {
      request.bundle = word;
    } else {
      request.error = "refresh takes one bundle";
      return request;
    }
  }
  if (request.bundle.empty()) request.error = "refresh needs the bundle";
  return request;
}

// Returns the folder of the bundle's X11 application, relative to MacOS: the one the launchers
// would start (its marker), else the tool's own name, made now with its marker.
std::string X11ApplicationOf(const std::string& contents) {
  const std::string found = GetQVX11AppName(contents + kMacOSTail);
  if (!found.empty()) return found;
  MakeX11AppFolders(contents);
  WriteX11Marker(contents);
  return kDefaultX11AppName;
}

// Returns the line that tells a refused start why the bundle is taken.
std::string RunningRefusal(const std::string& bundle, const InstanceState& state) {
  if (!state.guardable) {
    return "cannot guard \"" + bundle + "\": its .AlreadyRunningPID is not a regular file; remove "
           "it, then refresh again. Nothing was changed.";
  }
  return "\"" + bundle + "\" is running (its launcher is process " + state.firstLine +
         "); quit its program, then refresh again. Nothing was changed.";
}

}  // namespace

std::string ModeKeepingOldServer(const std::string& linkTarget) {
  const std::string name = fs::path(linkTarget).filename().string();
  if (name == "Xvfb" || name == "Xephyr" || linkTarget.empty() || linkTarget[0] != '/') return "";
  return linkTarget;
}

int RunRefreshCommand(const std::vector<std::string>& words, const CarriedFiles& carried) {
  // The words, and the bundle they name.
  const RefreshRequest request = ParseRefreshWords(words);
  if (!request.error.empty()) {
    std::fputs(ToolUsage(), stderr);
    FailTool(request.error);
    return 2;
  }
  // The X11 options are checked as the maker checks them; a mode not given counts as valid.
  MakeOptions x11Asked = request.x11;
  if (x11Asked.x11.empty()) x11Asked.x11 = kDefaultX11Mode;
  const std::string x11Refusal = X11OptionsRefusal(x11Asked);
  if (!x11Refusal.empty()) return FailTool(x11Refusal);
  const std::optional<std::string> located = LocateContents(request.bundle, CurrentWorkingFolder());
  if (!located || !IsRegularFile(*located + kInfoPlistTail) || !IsFolder(*located + kMacOSTail)) {
    return FailTool("\"" + request.bundle + "\" is not a wrapper bundle (no Contents/Info.plist and Contents/MacOS)");
  }
  const std::string contents = *located;
  const BundlePaths paths = PathsForContents(contents);

  // This build's files, all there before anything is touched.
  const std::string missing = MissingCarriedFile(carried);
  if (!missing.empty()) return FailTool(missing);

  // The claim: held while the files are replaced, so no launcher starts on a half-new bundle.
  InstanceState claim = TestAndClaimInstance(paths.instanceFile);
  if (!claim.free) return FailTool(RunningRefusal(request.bundle, claim));

  // The old X server, when QVX11Server was a link to one: a server other than Debian's Xvfb and
  // Xephyr is kept as the bundle's mode, unless the bundle names a mode already.
  const std::string x11App = X11ApplicationOf(contents);
  const std::string server = X11ServerProgramPath(paths.macos, x11App);
  std::error_code linkError;
  const std::string oldTarget = fs::is_symlink(server, linkError) ? fs::read_symlink(server, linkError).string() : "";
  std::vector<PlistSetting> settings;
  if (!request.x11.x11.empty()) {
    settings.push_back({kX11ModeKey, kStringKind, CanonicalModeName(request.x11.x11)});
  } else if (!oldTarget.empty() && GetFromInfoPlist(paths.infoPlist, kX11ModeKey, kStringKind).empty()) {
    const std::string kept = ModeKeepingOldServer(oldTarget);
    if (!kept.empty()) settings.push_back({kX11ModeKey, kStringKind, kept});
  }
  if (!request.x11.x11Screen.empty()) settings.push_back({kX11ScreenKey, kStringKind, request.x11.x11Screen});

  // The files, each replaced whole; then the settings asked for.
  std::string failed;
  for (const CarriedCopy& copy : CarriedCopies(carried, contents, x11App)) {
    std::error_code error;
    fs::create_directories(fs::path(copy.to).parent_path(), error);
    failed = ReplaceWithCopy(copy.from, copy.to);
    if (!failed.empty()) break;
  }
  if (failed.empty() && !settings.empty()) {
    failed = WriteInfoPlistSettings(paths, settings, ".Info.plist.refresh");
  }
  ReleaseInstance(paths.instanceFile, &claim);
  if (!failed.empty()) return FailTool("refresh stopped: " + failed);

  // What was done.
  std::printf("quillon-bundle refresh: %s now has this build's Valnor, Brackenfold, pidof, engine adapter and QVX11Server; its program, Wine prefix and settings are as they were\n",
              request.bundle.c_str());
  if (!oldTarget.empty()) {
    std::printf("quillon-bundle refresh: QVX11Server was a link to %s\n", oldTarget.c_str());
  }
  for (const PlistSetting& setting : settings) {
    std::printf("quillon-bundle refresh: %s = %s\n", setting.key.c_str(), setting.value.c_str());
  }
  const std::string mode = GetFromInfoPlist(paths.infoPlist, kX11ModeKey, kStringKind);
  std::printf("quillon-bundle refresh: X11 mode %s%s\n", mode.empty() ? "auto" : mode.c_str(),
              mode.empty() ? " (no setting): the desktop's own windows where a desktop display answers, a hidden server otherwise; \"refresh --x11 boxed\" gives the program a window of its own" : "");
  return 0;
}
