/*
 * Runs the bundle's checks in a fixed order and gathers their findings into one list, so the
 * report keeps that order: path characters, the instance file, Info.plist, identity, the X11
 * markers, then the engine, the Windows program, its DLLs, and the logs and writable folders.
 * Append copies a check's whole list onto the end, while single-finding checks are pushed
 * directly. The launch config is read once from Info.plist and shared by the program and DLL
 * checks. The X11 server, mode and link checks run only when the marker check has filled in an X11
 * app name.
 */
#include "checker/check_bundle.h"

#include "bundle/companions.h"
#include "bundle/info_plist.h"
#include "bundle/text_file.h"
#include "checker/dll_check.h"
#include "checker/engine_check.h"
#include "checker/folders_check.h"
#include "checker/identity_check.h"
#include "checker/instance_check.h"
#include "checker/path_check.h"
#include "checker/plist_check.h"
#include "checker/x11_check.h"
#include "checker/x11_mode_check.h"

namespace {

void Append(std::vector<Finding>* all, const std::vector<Finding>& more) {
  all->insert(all->end(), more.begin(), more.end());
}

}  // namespace

std::vector<Finding> CheckBundle(const BundlePaths& paths) {
  std::vector<Finding> findings;
  Append(&findings, CheckPathCharacters(paths.contents));
  findings.push_back(CheckInstance(paths.instanceFile));
  Append(&findings, CheckInfoPlist(paths.infoPlist));
  Append(&findings, CheckIdentity(paths.contents));
  const LaunchConfig config = ReadLaunchConfig(paths.infoPlist);

  std::string x11App;
  Append(&findings, CheckMarkers(paths.macos, ListMarkers(paths.macos), &x11App));
  // Without a name the launchers stop before they use one; a server or link check would say nothing more.
  if (!x11App.empty()) {
    Append(&findings, CheckX11Server(paths.macos, x11App));
    Append(&findings, CheckX11Mode(paths.macos, x11App, paths.infoPlist));
    findings.push_back(CheckX11Link(paths.macos, x11App));
  }
  Append(&findings, CheckEngineProgram(paths));
  Append(&findings, CheckWindowsProgram(paths, config));
  Append(&findings, CheckBundleDlls(paths, config));
  Append(&findings, CheckLogsAndPrograms(paths));
  // The second argument is true when the path X11LinkPath gives cannot be opened for reading.
  Append(&findings, CheckWritableFolders(paths, !CanOpenForReading(X11LinkPath(paths.macos))));
  return findings;
}
