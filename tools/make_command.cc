#include "tools/make_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "bundle/bundle_layout.h"
#include "bundle/bundle_paths.h"
#include "bundle_maker/bundle_identity.h"
#include "bundle_maker/set_program_command.h"
#include "checker/file_kinds.h"
#include "platform/process_state.h"
#include "platform/quit_signals.h"
#include "tools/bundle_assembly.h"
#include "tools/desktop_display.h"
#include "tools/desktop_entry.h"
#include "tools/dll_warnings.h"
#include "tools/from_installer.h"
#include "tools/installer_command.h"
#include "tools/installer_plan.h"
#include "tools/machine_programs.h"
#include "tools/prefix_setup.h"
#include "tools/program_folder.h"
#include "tools/tool_usage.h"
#include "x11_server/x11_mode.h"

namespace fs = std::filesystem;

namespace {

bool Exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

// Removes the partial bundle when the run ends before it has been moved into place.
struct PartialBundle {
  explicit PartialBundle(std::string folder) : path(std::move(folder)) {}
  ~PartialBundle() {
    std::error_code error;
    if (!path.empty()) fs::remove_all(path, error);
  }
  std::string path;
};

// Returns true once a quit signal has come in; the run then ends and the partial bundle goes.
bool Quitting() { return QuitSignal() != 0; }

// Returns why an installer's pages would show where nobody sees them: no desktop display that
// answers, or a bundle whose X11 server runs hidden (by --x11, or QUILLON_X11_MODE for this
// run); "" when they show on the desktop.
std::string UnseenPagesReason(const MakeOptions& o) {
  const Setting mode = ChooseSetting(std::getenv(kX11ModeVariable), o.x11, kX11ModeVariable, kX11ModeKey, "");
  if (CanonicalModeName(mode.value) == "hidden") {
    return "the bundle's X11 server runs hidden, as " +
           (mode.source == kX11ModeVariable ? std::string(kX11ModeVariable) : std::string("--x11")) +
           " says, where no window is seen";
  }
  return NoDesktopDisplayReason(std::getenv("DISPLAY"));
}

// Builds the bundle in work/Contents, with the program's folder when folderProgram has one;
// returns "" when done, otherwise why not. *desktopIcon gets the path the bundle's icon PNG
// will have once moved to bundle ("" when it has none).
std::string BuildInto(const std::string& work, const std::string& bundle, const MakeOptions& o,
                      const CarriedFiles& carried, const FolderProgram& folderProgram,
                      std::string* desktopIcon) {
  const std::string contents = work + "/Contents";
  if (!MakeBundleFolders(contents)) return "cannot create the bundle's folders in " + o.dest;
  // The program's icon and version (the project's icon without a program), and the identity keys.
  const std::string scratch = work + "/.identity";
  std::error_code scratchError;
  fs::create_directories(scratch, scratchError);
  if (scratchError) return "cannot create the bundle's folders in " + o.dest;
  const std::string exe = folderProgram.folder.empty() ? o.program : folderProgram.exe;
  const BundleIdentity identity = MakeBundleIdentity(contents, o.name, exe, DefaultIconIn(carried), scratch);
  const std::vector<PlistEntry> installerIdentity = MakeInstallerIdentity(contents, o.name, DefaultIconIn(carried), scratch);
  fs::remove_all(scratch, scratchError);
  if (!identity.note.empty()) std::printf("quillon-bundle: note: %s\n", identity.note.c_str());
  if (!identity.desktopIcon.empty()) {
    *desktopIcon = bundle + "/Contents" + identity.desktopIcon.substr(contents.size());
  }
  MakeOptions plist = o;
  if (exe.empty()) plist.program.clear();
  if (!WriteWholeFile(contents + kInfoPlistTail, WrapperInfoPlistText(plist, identity.keys)) ||
      !WriteWholeFile(contents + kBrackenfoldInfoPlistTail, BrackenfoldInfoPlistText(installerIdentity))) {
    return "cannot write Info.plist";
  }
  if (!CopyCarriedFiles(carried, contents)) return "cannot copy the launchers and companions into the bundle";
  if (!MakeX11Application(contents)) return "cannot set up the X11 application";
  if (Quitting()) return "";

  const std::string prefix = contents + kWinePrefixTail;
  const std::string made =
      !o.prefixFrom.empty()
          ? CopyPrefix(o.prefixFrom, prefix, o.linkPrefix)
          : CreatePrefix(prefix, contents + kLogsTail + "/" + kWinebootLogName,
                         bundle + "/Contents" + kLogsTail + "/" + kWinebootLogName);
  if (!made.empty() || Quitting()) return made;
  const std::string driveC = contents + kDriveCTail;
  if (!folderProgram.folder.empty()) {
    // The baseline first: "programs" offers the folder's programs too.
    if (!WriteProgramsBaseline(driveC, contents + kProgramsBaselineTail)) {
      return "cannot write the prefix's list of programs";
    }
    return MoveFolderProgramIntoPrefix(folderProgram, driveC, o);
  }
  if (!o.program.empty()) {
    std::error_code error;
    fs::create_directories(driveC + o.installDir, error);
    if (!error) fs::create_directories(driveC + o.workdir, error);
    if (!error) fs::copy_file(o.program, driveC + ProgramPathBelowDriveC(o), fs::copy_options::overwrite_existing, error);
    if (error) return "cannot copy the program into the Wine prefix";
  }
  // What the prefix holds now: "programs" lists only .exe files that come later.
  if (!WriteProgramsBaseline(driveC, contents + kProgramsBaselineTail)) {
    return "cannot write the prefix's list of programs";
  }
  return "";
}

// Writes the desktop entry for the bundle; returns "" when done, otherwise why not.
std::string WriteDesktopEntry(const MakeOptions& o, const std::string& bundle, const std::string& icon) {
  const std::string folder = o.desktopFolder.empty() ? DefaultDesktopFolder() : o.desktopFolder;
  std::error_code error;
  fs::create_directories(folder, error);
  if (error || !IsFolder(folder)) return "cannot create \"" + folder + "\"";
  const std::string entry = folder + "/" + DesktopEntryFileName(o.name);
  const std::string exe = o.program.empty() ? o.name : BaseName(o.exe.empty() ? o.program : o.exe);
  if (!WriteWholeFile(entry, DesktopEntryText(o.name, exe, bundle, icon))) return "cannot write \"" + entry + "\"";
  chmod(entry.c_str(), 0755);
  std::printf("quillon-bundle: desktop entry %s\n", entry.c_str());
  return "";
}

}  // namespace

int RunMakeCommand(const std::vector<std::string>& words, const CarriedFiles& carried) {
  // The options, checked as text.
  ParsedMakeOptions parsed = ParseMakeOptions(words);
  if (parsed.help) {
    std::fputs(ToolUsage(), stdout);
    return 0;
  }
  if (parsed.showUsage) std::fputs(ToolUsage(), stderr);
  if (!parsed.error.empty()) return FailTool(parsed.error);
  MakeOptions& o = parsed.options;
  ProgramSourceKind source = ProgramSourceKind::kWindowsProgram;
  if (!o.program.empty()) {
    std::string refused;
    source = KindOfProgramSource(o.program, &refused);
    if (!refused.empty()) return FailTool(refused);
    if (source == ProgramSourceKind::kWindowsProgram && !o.exe.empty()) {
      return FailTool("--exe names the program inside a folder or archive, but \"" + o.program +
                      "\" is a Windows program itself");
    }
    if (source == ProgramSourceKind::kFolder) o.program = ResolvedPath(o.program);
    if (source != ProgramSourceKind::kWindowsProgram && !o.exe.empty()) {
      const std::string exeRefused = CleanExeOption(&o.exe);
      if (!exeRefused.empty()) return FailTool(exeRefused);
    }
  }
  const bool workdirGiven = !o.workdir.empty();
  if (!o.installer.empty()) {
    if (!IsRegularFile(o.installer)) return FailTool("the installer \"" + o.installer + "\" is not a file");
    o.installer = MakeAbsolutePath(o.installer, CurrentWorkingFolder());
  }
  bool showUsage = false;
  const std::string refusal = CompleteMakeOptions(&o, &showUsage);
  if (showUsage) std::fputs(ToolUsage(), stderr);
  if (!refusal.empty()) return FailTool(refusal);
  const std::string warning = EngineEntityWarning(o.engine);
  if (!warning.empty()) std::fprintf(stderr, "quillon-bundle: %s\n", warning.c_str());
  // The installer's words, told from its kind, or why it cannot run: before anything is made.
  InstallerPlan plan;
  if (!o.installer.empty()) {
    std::string unread;
    const std::optional<InstallerSample> sample = ReadInstallerSample(o.installer, &unread);
    if (!sample) return FailTool("cannot read the installer \"" + o.installer + "\": " + unread);
    plan = PlanInstallerRun(o, DetectInstallerKind(*sample), o.unattended ? "" : UnseenPagesReason(o));
    if (!plan.refusal.empty()) return FailTool(plan.refusal);
  }

  // What the bundle needs from this machine.
  const std::string missing = MissingCarriedFile(carried);
  if (!missing.empty()) return FailTool(missing);
  const std::string x11Note = X11ServerNote(CanonicalModeName(o.x11));
  if (!x11Note.empty()) std::printf("quillon-bundle: note: %s\n", x11Note.c_str());
  if (!o.prefixFrom.empty() && !IsFolder(o.prefixFrom + kDriveCInPrefixTail)) {
    return FailTool("\"" + o.prefixFrom + "\" is not a Wine prefix (it has no drive_c)");
  }

  // Where it goes: built beside its place, then moved there, so no half bundle is left.
  const std::string dest = IsFolder(o.dest) ? ResolvedPath(o.dest) : "";
  if (dest.empty()) return FailTool("the destination folder \"" + o.dest + "\" does not exist");
  o.dest = dest;
  const std::string bundle = (dest == "/" ? "" : dest) + "/" + o.name + ".app";
  if (Exists(bundle) && !o.force) return FailTool("\"" + bundle + "\" exists already; use --force to replace it");
  WatchQuitSignals();
  PartialBundle work((dest == "/" ? "" : dest) + "/." + o.name + ".app.partial." + std::to_string(getpid()));
  std::error_code error;
  fs::remove_all(work.path, error);
  FolderProgram folderProgram;
  if (source != ProgramSourceKind::kWindowsProgram) {
    const std::string failed = PrepareFolderProgram(source, work.path, workdirGiven, &o, &folderProgram);
    if (Quitting()) return 1;
    if (!failed.empty()) return FailTool(failed);
  }
  // An installer runs in background mode, so that Brackenfold waits for Wine's server rather
  // than for the installer's first process; the mode given is written once it has ended.
  MakeOptions built = o;
  if (!o.installer.empty()) built.quick = false;
  std::string desktopIcon;
  const std::string failed = BuildInto(work.path, bundle, built, carried, folderProgram, &desktopIcon);
  if (Quitting()) return 1;
  if (!failed.empty()) return FailTool(failed);
  if (Exists(bundle)) {
    fs::remove_all(bundle, error);
    if (error) return FailTool("cannot remove the old \"" + bundle + "\"");
  }
  fs::rename(work.path, bundle, error);
  if (error) return FailTool("cannot move the bundle to \"" + bundle + "\"");
  work.path.clear();

  if (o.desktop) {
    const std::string entryFailed = WriteDesktopEntry(o, bundle, desktopIcon);
    if (!entryFailed.empty()) return FailTool(entryFailed);
  }
  std::printf("quillon-bundle: built %s\n", bundle.c_str());
  if (!o.installer.empty()) {
    if (!plan.note.empty()) std::printf("quillon-bundle: %s\n", plan.note.c_str());
    return FinishBundleFromInstaller(o, plan.words, bundle, carried);
  }
  if (!folderProgram.candidates.empty()) {
    std::fputs(DescribeProgramChoice(bundle, folderProgram.candidates, SetProgramOptionsFor(o), folderProgram.found).c_str(),
               stdout);
    return 0;
  }
  if (!o.program.empty()) {
    const std::string driveC = bundle + "/Contents" + kDriveCTail;
    PrintDllWarnings(driveC + ProgramPathBelowDriveC(o), driveC, "quillon-bundle");
    std::printf("%s\n", StartLineOf("quillon-bundle", bundle + "/Contents").c_str());
  } else {
    std::printf("quillon-bundle: the bundle has no program yet; next, open its Brackenfold and choose the installer: \"%s/Contents%s\"\n",
                bundle.c_str(), kBrackenfoldSuffix);
    std::printf("quillon-bundle: then list what it installed with \"quillon-bundle programs\" and choose one with \"quillon-bundle set-program\"\n");
  }
  return 0;
}
