/*
 * Finds the bundle's X11 server application through marker files below the MacOS folder and turns
 * what it finds into findings. ListMarkers walks the tree depth first in folder read order;
 * FirstFindLine and CheckMarkers take the first marker, cut at any line feed as the launchers read
 * find's output, and derive the X11 app name from it. CheckX11Server and CheckX11Link take an X11
 * app name of that form to locate the server program, its libraries folder and the
 * SharedSupport/X11 link. ReadLinkState tells the kinds of that link apart without following it
 * first.
 */
#include "checker/x11_check.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bundle/bundle_layout.h"
#include "bundle/companions.h"
#include "bundle/text_file.h"
#include "display/x11_server.h"
#include "checker/file_kinds.h"
#include "platform/process_state.h"
#include "platform/programs.h"

namespace {

// Collects every entry named like a marker, at any depth, in readdir order with no sorting. The
// names are read and the folder closed before recursing, so only one folder handle is open at a
// time; a folder that cannot be opened is passed over silently.
void WalkForMarkers(const std::string& folder, std::vector<std::string>* markers) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> names;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  for (const std::string& name : names) {
    const std::string path = folder + "/" + name;
    if (name == kX11MarkerName) markers->push_back(path);
    struct stat info;
    // lstat keeps the walk from following links to folders, so a link cannot lead it outside macos
    // or round in a loop.
    if (lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) WalkForMarkers(path, markers);
  }
}

// Returns the nearest folder above the named one, relative to macos, that holds a server program.
std::string FindServerAbove(const std::string& macos, std::string x11App) {
  // Drops one trailing component per pass and tests each shorter name; x11App itself is never
  // tested, nor the empty name. Example: "A/B.app/C" tries "A/B.app", then "A", then stops as no
  // slash is left.
  for (std::string::size_type slash; (slash = x11App.rfind('/')) != std::string::npos;) {
    x11App.erase(slash);
    if (IsExecutableFile(X11ServerProgramPath(macos, x11App))) return x11App;
  }
  return "";
}

}  // namespace

std::vector<std::string> ListMarkers(const std::string& macos) {
  std::vector<std::string> markers;
  WalkForMarkers(macos, &markers);
  return markers;
}

// Only the part before a line feed counts, as the launchers read find's output a line at a time;
// an empty list gives "".
std::string FirstFindLine(const std::vector<std::string>& markers) {
  if (markers.empty()) return "";
  return markers.front().substr(0, markers.front().find('\n'));
}

std::vector<Finding> CheckMarkers(const std::string& macos, const std::vector<std::string>& markers,
                                  std::string* x11App) {
  std::vector<Finding> findings;
  *x11App = CutX11AppName(FirstFindLine(markers), macos);
  if (markers.empty()) {
    findings.push_back({Severity::kError, kAreaX11,
                        "no .X11location marker below Contents/MacOS: the launchers find no X11 server application and start nothing",
                        "put an empty file named .X11location directly into the X11 server's application folder, beside its Contents folder"});
    return findings;
  }
  const std::string& first = markers.front();
  // Several markers only warn; the checks go on with the first one.
  if (markers.size() > 1) {
    std::string list;
    for (const std::string& marker : markers) list += (list.empty() ? "" : ", ") + marker;
    findings.push_back({Severity::kWarning, kAreaX11,
                        std::to_string(markers.size()) + " .X11location markers (" + list +
                            "); the first that find lists counts: " + first + ", X11 app " + ShowValue(*x11App),
                        "keep one marker, in the X11 server's application folder; find's order is the folders' read order and can change"});
  }
  // A line feed makes the name the launchers see differ from the marker's path, so the location
  // checks below would judge the wrong name; the error ends the checks here.
  if (first.find('\n') != std::string::npos) {
    findings.push_back({Severity::kError, kAreaX11,
                        "the marker's path " + ShowValue(first) +
                            " holds a line feed; find prints one path per line, so the launchers read only up to it and take the X11 app to be " + ShowValue(*x11App),
                        "remove line feeds from the names of the bundle and the folders inside it"});
    return findings;
  }
  if (x11App->empty()) {
    findings.push_back({Severity::kError, kAreaX11,
                        "the marker " + first + " lies directly in the MacOS folder: the X11 app name is empty and leads nowhere",
                        "move the marker into the X11 server's application folder"});
  } else if (x11App->size() >= 9 && x11App->compare(x11App->size() - 9, 9, "/Contents") == 0) {
    findings.push_back({Severity::kError, kAreaX11,
                        "the marker " + first + " lies inside a Contents folder: the X11 app name " + ShowValue(*x11App) +
                            " leads to " + *x11App + "/Contents/MacOS/QVX11Server, which is not there",
                        "move the marker up into " + x11App->substr(0, x11App->size() - 9) + ", beside its Contents folder"});
  } else {
    findings.push_back({Severity::kOk, kAreaX11, "the marker " + first + " names the X11 app " + ShowValue(*x11App), ""});
  }
  return findings;
}

std::vector<Finding> CheckX11Server(const std::string& macos, const std::string& x11App) {
  std::vector<Finding> findings;
  const std::string server = X11ServerProgramPath(macos, x11App);
  // A readable file that is not executable is reported as such; one that cannot be read is
  // reported as missing. When a folder above x11App holds an executable server, the fix points the
  // marker there instead of asking for a new server.
  if (!IsExecutableFile(server)) {
    const std::string above = FindServerAbove(macos, x11App);
    findings.push_back({Severity::kError, kAreaX11,
                        "the X11 server program " + server +
                            (CanOpenForReading(server) ? " is not an executable file" : " is missing") +
                            ": the server does not start, and the launchers wait for it in vain",
                        above.empty() ? "put the server program at Contents/MacOS/QVX11Server inside the X11 app and make it executable"
                                      : "move the marker into " + above + ", the folder that holds the server"});
  } else {
    findings.push_back({Severity::kOk, kAreaX11, "the X11 server program " + server + " is executable", ""});
  }
  // The libraries are checked even when the server failed, so one run reports both.
  const std::string libraries = X11LibrariesPath(macos, x11App);
  if (!IsFolder(libraries)) {
    findings.push_back({Severity::kError, kAreaX11,
                        "the X11 libraries folder " + libraries + " is missing: the engine's link Contents/SharedSupport/X11 leads nowhere",
                        "put the X11 libraries into Contents/SharedSupport/X11/lib inside the X11 app"});
  } else if (!IsFolder(libraries + "/lib")) {
    findings.push_back({Severity::kWarning, kAreaX11,
                        "the X11 libraries folder " + libraries + " holds no lib folder: the engine finds no X11 libraries through its fallback path",
                        "put the X11 libraries into its lib folder"});
  } else {
    findings.push_back({Severity::kOk, kAreaX11, "the X11 libraries folder " + libraries + "/lib is there", ""});
  }
  return findings;
}

// Classifies path by lstat, so a link is reported as a link whatever it points to; only then is
// its target opened, to tell a working link from a dangling one. Anything else that cannot be
// opened is kUnopenable before folder or file is decided.
LinkState ReadLinkState(const std::string& path, std::string* target) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) return LinkState::kMissing;
  if (S_ISLNK(info.st_mode)) {
    char buffer[4096];
    const ssize_t length = readlink(path.c_str(), buffer, sizeof(buffer));
    // readlink adds no terminating NUL and returns -1 on failure, so the length bounds the copy
    // and a failure leaves target empty; a target of 4096 bytes or more comes back cut.
    target->assign(buffer, length > 0 ? static_cast<std::size_t>(length) : 0);
    return CanOpenForReading(path) ? LinkState::kLink : LinkState::kDangling;
  }
  if (!CanOpenForReading(path)) return LinkState::kUnopenable;
  return S_ISDIR(info.st_mode) ? LinkState::kFolder : LinkState::kFile;
}

Finding CheckX11Link(const std::string& macos, const std::string& x11App) {
  const std::string link = X11LinkPath(macos);
  const std::string expected = X11LinkTarget(x11App);
  const std::string shown = "Contents/SharedSupport/X11";
  const std::string remake = "the launcher re-creates it as a link to " + ShowValue(expected);
  std::string target;
  // Missing and dangling links are notes, since the launcher re-creates them; a wrong link, a
  // plain file and an unopenable entry are warnings.
  switch (ReadLinkState(link, &target)) {
    case LinkState::kMissing:
      return {Severity::kNote, kAreaX11, shown + " is missing: " + remake + " (SharedSupport must be writable)",
              "make the link yourself: cd Contents/SharedSupport && ln -s \"" + expected + "\" X11"};
    case LinkState::kDangling:
      return {Severity::kNote, kAreaX11, shown + " is a dangling link to " + ShowValue(target) + ": " + remake,
              "make the link yourself: cd Contents/SharedSupport && rm X11 && ln -s \"" + expected + "\" X11"};
    case LinkState::kLink: {
      const std::string here = ResolvedPath(link);
      // A link counts as right when its text matches the expected target or, when the two are
      // written differently, both resolve to the same place; the non-empty test keeps two
      // unresolvable paths from counting as equal.
      if (target == expected || (!here.empty() && here == ResolvedPath(X11LibrariesPath(macos, x11App)))) {
        return {Severity::kOk, kAreaX11, shown + " is a link to the X11 app's libraries", ""};
      }
      return {Severity::kWarning, kAreaX11,
              shown + " is a link to " + ShowValue(target) + ", not to the X11 app's libraries; it opens, so the launcher leaves it alone",
              "point it at the X11 app: cd Contents/SharedSupport && rm X11 && ln -s \"" + expected + "\" X11"};
    }
    case LinkState::kFolder:
      return {Severity::kNote, kAreaX11,
              shown + " is a real folder, not a link: the launcher leaves it alone and the engine takes its libraries from " + shown + "/lib",
              IsFolder(link + "/lib") ? "" : "it holds no lib folder: put the X11 libraries there, or replace it by a link"};
    case LinkState::kFile:
      return {Severity::kWarning, kAreaX11,
              shown + " is a plain file: it counts as present, so the launcher leaves it alone, and the engine finds no libraries through it",
              "remove it; the launcher then makes the link"};
    case LinkState::kUnopenable:
      return {Severity::kWarning, kAreaX11,
              shown + " exists but cannot be opened: the launcher tries to remove it with rm (which leaves a folder in place) and to make the link",
              "remove it and make the link: ln -s \"" + expected + "\" X11"};
  }
  // Reached only for a LinkState value none of the cases names.
  return {Severity::kError, kAreaX11, shown + " is in an unknown state", ""};
}
