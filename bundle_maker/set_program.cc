/*
 * Turns a set-program request into Info.plist settings and decides whether it may be written.
 * RefusalFor checks the three text values for characters the file cannot hold. It then checks the
 * shape of the program path and working folder, and finally that both exist below drive_c.
 * SetProgram runs RefusalFor first and writes only when it returns "". SettingsFor and RefusalFor
 * fill in the default working folder the same way, through FolderOf, so the folder that is checked
 * is the folder that is written.
 */
#include "bundle_maker/set_program.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "bundle/info_plist.h"
#include "bundle/text_file.h"
#include "bundle_maker/plist_settings.h"
#include "checker/drive_c_path.h"
#include "checker/file_kinds.h"

namespace {

// Returns the program's folder below drive_c: the path cut before its last "/", or "/".
std::string FolderOf(const std::string& program) {
  // Worked: "/Program Files (x86)/Acme/acme.exe" gives "/Program Files (x86)/Acme". "/acme.exe"
  // has its slash at 0 and gives "/", and so does a path with no slash at all.
  const std::string::size_type slash = program.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : program.substr(0, slash);
}

// Returns why a path below drive_c is unusable as what; "" when it begins with "/" and has no
// "." or ".." components.
std::string PathRefusal(const std::string& what, const std::string& path) {
  // Only the shape is judged here; whether the path exists is left to RefusalFor after both paths
  // pass.
  switch (FaultInDriveCPath(path)) {
    case DriveCPathFault::kNotAbsolute:
      return what + " \"" + path + "\" must begin with \"/\": a path below drive_c, as `quillon-bundle programs` prints it";
    case DriveCPathFault::kDotComponent:
      return what + " \"" + path + "\" must not hold \".\" or \"..\" components";
    case DriveCPathFault::kNone:
      break;
  }
  return "";
}

}  // namespace

std::vector<PlistSetting> SettingsFor(const SetProgramRequest& request) {
  std::vector<PlistSetting> settings = {
      {kCmdLineKey, kStringKind, request.program},
      {kWorkdirKey, kStringKind, request.workdir.empty() ? FolderOf(request.program) : request.workdir},
      {kCmdLineFlagsKey, kStringKind, request.flags}};
  // An empty mode leaves the boolean key out of the list, so Info.plist keeps whatever value it
  // had. "background" writes false, and any other non-empty mode writes true.
  if (!request.shutdownMode.empty()) {
    settings.push_back({kQuickX11KillShutdownKey, kBooleanKind,
                        request.shutdownMode == "background" ? "false" : "true"});
  }
  return settings;
}

std::string RefusalFor(const BundlePaths& paths, const SetProgramRequest& request) {
  const struct {
    const char* what;
    const std::string& value;
  } values[] = {{"the program path", request.program},
                {"the working folder", request.workdir},
                {"the flags", request.flags}};
  // Characters are checked before the paths, so a relative path that also holds "&" is refused for
  // the character. Empty workdir and flags pass this check.
  for (const auto& value : values) {
    const std::string character = ForbiddenCharacterIn(value.value);
    if (!character.empty()) {
      return std::string(value.what) + " holds " + character +
             ", which Info.plist cannot hold so that the launchers read it as written; choose another";
    }
  }
  std::string refusal = PathRefusal("the program path", request.program);
  // An empty working folder skips the shape check because it stands for the program's folder,
  // which is filled in and checked below.
  if (refusal.empty() && !request.workdir.empty()) refusal = PathRefusal("the working folder", request.workdir);
  if (!refusal.empty()) return refusal;
  // Plain concatenation is only well formed because the shape check above made sure the program
  // begins with "/" and holds no "." or ".." components.
  if (!IsRegularFile(paths.driveC + request.program)) {
    return "the program \"" + request.program + "\" is not a file below " + paths.driveC;
  }
  const std::string workdir = request.workdir.empty() ? FolderOf(request.program) : request.workdir;
  if (!IsFolder(paths.driveC + workdir)) {
    return "the working folder \"" + workdir + "\" is not a folder below " + paths.driveC;
  }
  return "";
}

std::string SetProgram(const BundlePaths& paths, const SetProgramRequest& request) {
  const std::string refusal = RefusalFor(paths, request);
  if (!refusal.empty()) return refusal;
  // The temporary file is named ".Info.plist.set-program" beside Info.plist; the tests expect it
  // to be gone after a write and after a refusal.
  return WriteInfoPlistSettings(paths, SettingsFor(request), ".Info.plist.set-program");
}
