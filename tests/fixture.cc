/*
 * Builds throwaway application bundles under /tmp whose helper programs are shell scripts, steered
 * by files in the root's control folder. Each script first sets root, then records its words,
 * physical working folder, environment and call line under record/. RecordedArgs, RecordedEnv and
 * RecordedCalls read those records back. Scripted servers mark themselves by touching
 * running/«name».«pid», which LiveStandIns and the wait helpers poll. RunProgram forks a program
 * into its own process group with redirected output, waits under a time limit and kills the whole
 * group on timeout. RemoveTestBundle kills what still runs, unlinks leftover sockets and deletes
 * the tree.
 */
#include "tests/fixture.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "bundle/bundle_layout.h"
#include "bundle/companions.h"
#include "bundle/plist_layout.h"
#include "display/x11_ready.h"
#include "platform/process_state.h"
#include "tests/private_x11_sockets.h"

namespace fs = std::filesystem;

namespace {

// Every stand-in starts by recording its words, its working folder and its environment.
const char kRecordPrologue[] =
    "name=$(basename \"$0\")\n"
    "printf '%s\\0' \"$@\" > \"$root/record/$name.argv\"\n"
    "pwd -P > \"$root/record/$name.cwd\"\n"
    "env -0 > \"$root/record/$name.env\"\n"
    "echo \"$*\" >> \"$root/record/$name.calls\"\n";

// The pidof stand-in: a scripted answer from control/pidof.sh, or else the live stand-in
// servers of that name, one decimal ID a line.
const std::string kPidofBody =
    std::string("if [ -f \"$root/control/pidof.sh\" ]; then . \"$root/control/pidof.sh\"; exit 0; fi\n") +
    kListOwnStandIns;

// The X11 server stand-in: control/x11 says "never" (does not come up) or "exit" (comes up and
// ends at once); control/x11.delay delays its coming up; then it listens on the display's socket
// after control/x11.socket seconds (default 0; "never": it runs but never answers).
const char kX11Body[] =
    "echo \"stand-in X11 server serving $1\"\n"
    "mode=$(cat \"$root/control/x11\" 2>/dev/null)\n"
    "[ \"$mode\" = never ] && exit 0\n"
    "[ -f \"$root/control/x11.delay\" ] && sleep \"$(cat \"$root/control/x11.delay\")\"\n"
    "touch \"$root/running/QVX11Server.$$\"\n"
    "[ \"$mode\" = exit ] && exit 0\n"
    "socket=/tmp/.X11-unix/X${1#:}\n"
    "echo \"$socket\" >> \"$root/record/sockets\"\n"
    "exec \"$root/standins/x11-listener\" \"$socket\" "
    "\"$(cat \"$root/control/x11.socket\" 2>/dev/null || echo 0)\"\n";

// The engine stand-in: registers itself as "wine", notes whether its display's socket exists,
// brings up a stand-in Wine server that lives control/wineserver.seconds (default 2; "none" for
// no server), then runs control/wine.seconds (default 0), then prints control/wine.log (what a
// real engine would have written into LastWine.log). With control/ignore-term both ignore
// SIGTERM.
const char kWineBody[] =
    "echo \"stand-in engine running $*\"\n"
    "[ -f \"$root/control/ignore-term\" ] && trap '' TERM\n"
    "touch \"$root/running/wine.$$\"\n"
    "if [ -S \"/tmp/.X11-unix/X${DISPLAY#:}\" ]; then echo answering; else echo silent; fi"
    " > \"$root/record/wine.display\"\n"
    "life=$(cat \"$root/control/wineserver.seconds\" 2>/dev/null || echo 2)\n"
    "[ \"$life\" = none ] || \"$root/standins/wineserver\" \"$life\" < /dev/null &\n"
    "sleep \"$(cat \"$root/control/wine.seconds\" 2>/dev/null || echo 0)\"\n"
    "[ -f \"$root/control/wine.log\" ] && cat \"$root/control/wine.log\"\n"
    "exit 0\n";

// "wine --kill", the request to end Wine's processes, only notes its WINEPREFIX in
// record/wine.kills, before the prologue, so the engine run's record stays as it was.
const char kWineKillHead[] =
    "[ \"$1\" = --kill ] && { echo \"$WINEPREFIX\" >> \"$root/record/wine.kills\"; exit 0; }\n";

// The Wine server script: it marks itself in running/ and, through exec, sleeps for its first
// argument under the same ID the marker names. With control/ignore-term it ignores SIGTERM.
const char kWineserverBody[] =
    "[ -f \"$root/control/ignore-term\" ] && trap '' TERM\n"
    "touch \"$root/running/wineserver.$$\"\n"
    "exec sleep \"$1\"\n";

// The dialog stand-ins: a file selection prints control/«name».choice as it stands, or cancels;
// control/«name».wait makes the user take that many seconds.
const char kDialogBody[] =
    "echo $$ > \"$root/record/$name.pid\"\n"
    "case \"$*\" in\n"
    "  *--file-selection*|*--getopenfilename*)\n"
    "    [ -f \"$root/control/$name.wait\" ] && sleep \"$(cat \"$root/control/$name.wait\")\"\n"
    "    [ -f \"$root/control/$name.choice\" ] || exit 1\n"
    "    cat \"$root/control/$name.choice\"; exit 0;;\n"
    "esac\n"
    "exit 0\n";

// root is set before the head and the prologue because both use it. The head runs first, so
// kWineKillHead can exit without touching the record. Mode 0755 lets execv and the shell run the
// file.
void WriteScript(const std::string& path, const std::string& root, const std::string& body,
                 const std::string& head = "") {
  WriteFile(path, "#!/bin/sh\nroot='" + root + "'\n" + head + kRecordPrologue + body);
  chmod(path.c_str(), 0755);
}

// Missing parents are created too, and an existing folder is not an error. A failure marks the
// test failed without stopping it.
void MakeFolder(const std::string& path) {
  std::error_code error;
  fs::create_directories(path, error);
  EXPECT_FALSE(error) << "cannot create " << path << ": " << error.message();
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

// The document starts with CFBundleExecutable and adds each string setting only when it is
// non-empty. The quick-kill key becomes a real boolean only for true or false.
std::string InfoPlistText(const LaunchConfig& config) {
  std::vector<PlistSetting> settings = {{"CFBundleExecutable", kStringKind, "Valnor"}};
  const PlistSetting strings[] = {{kCmdLineKey, kStringKind, config.cmdLine},
                                  {kWorkdirKey, kStringKind, config.workdir},
                                  {kCmdLineFlagsKey, kStringKind, config.cmdLineFlags},
                                  {kEngineRequirementKey, kStringKind, config.engineRequirement}};
  for (const PlistSetting& setting : strings) {
    if (!setting.value.empty()) settings.push_back(setting);
  }
  const std::string& quick = config.quickX11KillShutdown;
  if (quick == "true" || quick == "false") settings.push_back({kQuickX11KillShutdownKey, kBooleanKind, quick});
  std::string text = PlistDocumentText(settings);
  // Any other boolean text is written as given, so that tests can hand the reader odd values.
  if (!quick.empty() && quick != "true" && quick != "false") {
    // The raw element goes just before this closing text, which the document must end with. For
    // example, the value maybe adds the key line followed by <maybe/>.
    const std::string closing = "</dict>\n</plist>\n";
    text.insert(text.size() - closing.size(), PlistKeyLine(kQuickX11KillShutdownKey) + "\n\t<" +
                                                  config.quickX11KillShutdown + "/>\n");
  }
  return text;
}

TestBundle MakeTestBundle(const TestBundleOptions& options) {
  // The stand-in X11 servers' sockets stay out of the machine's /tmp/.X11-unix where possible.
  UsePrivateX11SocketFolder();
  TestBundle bundle;
  char pattern[] = "/tmp/quillon-test.XXXXXX";
  // mkdtemp replaces XXXXXX with a unique suffix. On failure the test fails and /tmp itself
  // becomes the root.
  const char* made = mkdtemp(pattern);
  EXPECT_NE(made, nullptr) << "mkdtemp: " << std::strerror(errno);
  bundle.root = made ? made : "/tmp";
  bundle.app = bundle.root + "/" + options.appFolder;
  bundle.contents = bundle.app + "/Contents";
  bundle.x11App = options.x11App;
  bundle.record = bundle.root + "/record";
  bundle.control = bundle.root + "/control";
  bundle.running = bundle.root + "/running";
  bundle.bin = bundle.root + "/bin";
  // The paths come from the same derivation the code under test uses, given the Valnor program's
  // place in Contents. The dereference requires the derivation to succeed.
  bundle.paths = *DeriveBundlePaths(bundle.contents + kValnorSuffix, kValnorSuffix);
  for (const std::string& folder : {bundle.record, bundle.control, bundle.running, bundle.bin,
                                    bundle.root + "/standins", bundle.paths.macos,
                                    bundle.contents + kWinePrefixTail,
                                    bundle.paths.driveC}) {
    MakeFolder(folder);
  }
  const std::string& root = bundle.root;
  std::string plist = InfoPlistText(options.config);
  if (options.withIdentity) {
    // What a bundle maker adds for Finder: the identity keys after the first entry, and the icon.
    const std::string after = "\t<string>Valnor</string>\n";
    // The identity entries are inserted right after the executable's string line, so they follow
    // the first entry. This relies on find locating that exact line.
    plist.insert(plist.find(after) + after.size(),
                 PlistEntryText({"CFBundleIdentifier", kStringKind, "org.quillon.wrapper.Test-Wrapper"}) +
                     PlistEntryText({"CFBundleDisplayName", kStringKind, "Test Wrapper"}) +
                     PlistEntryText({"CFBundleShortVersionString", kStringKind, "1.0"}) +
                     PlistEntryText({"CFBundleVersion", kStringKind, "1"}) +
                     PlistEntryText({"CFBundleInfoDictionaryVersion", kStringKind, "6.0"}) +
                     PlistEntryText({"CFBundleIconFile", kStringKind, "Test Wrapper.icns"}));
    MakeFolder(bundle.contents + kResourcesTail);
    WriteFile(bundle.contents + kResourcesTail + "/Test Wrapper.icns", "icns stand-in\n");
  }
  WriteFile(bundle.paths.infoPlist, plist);
  if (options.withLogs) MakeFolder(bundle.contents + kLogsTail);
  if (options.withPidof) WriteScript(bundle.paths.macos + kPidofTail, root, kPidofBody);
  MakeFolder(bundle.contents + kEngineBinTail);
  if (options.withEngine) {
    // Only the engine script carries the --kill head.
    WriteScript(bundle.contents + kEngineProgramTail, root, kWineBody, kWineKillHead);
  }
  WriteScript(root + "/standins/wineserver", root, kWineserverBody);
  // A file of the bundle's own, not a link into the build: a test that hides /tmp behind a
  // private tmpfs keeps only the bundle's folder, and the build may lie below /tmp.
  std::error_code linked;
  // A hard link fails across file systems, and then a copy is made instead.
  fs::create_hard_link(X11_LISTENER_BINARY, root + "/standins/x11-listener", linked);
  if (linked) fs::copy_file(X11_LISTENER_BINARY, root + "/standins/x11-listener");
  // Only with an X11 app name are the server script, its libraries folder, the marker file and, on
  // request, the Contents link created.
  if (!options.x11App.empty()) {
    std::string x11 = bundle.paths.macos + "/" + options.x11App;
    const std::string server = X11ServerProgramPath(bundle.paths.macos, options.x11App);
    MakeFolder(fs::path(server).parent_path().string());
    MakeFolder(X11LibrariesPath(bundle.paths.macos, options.x11App) + "/lib");
    WriteFile(x11 + "/" + kX11MarkerName, "");
    WriteScript(server, root, kX11Body);
    if (options.withX11Link) {
      fs::create_symlink(X11LinkTarget(options.x11App), bundle.contents + kX11LinkTail);
    }
  }
  if (options.withProgram && !options.config.cmdLine.empty()) {
    // cmdLine is appended to driveC as it stands, so it names the program's path inside drive C.
    std::string program = bundle.paths.driveC + options.config.cmdLine;
    MakeFolder(fs::path(program).parent_path().string());
    WriteFile(program, "MZ stand-in Windows program\n");
  }
  // Both dialog scripts go in bin, which LauncherRunOptions puts first on PATH, so they are found
  // before any installed dialog program.
  WriteScript(bundle.bin + "/zenity", root, kDialogBody);
  WriteScript(bundle.bin + "/kdialog", root, kDialogBody);
  return bundle;
}

void RemoveTestBundle(const TestBundle& bundle) {
  for (const char* name : {"QVX11Server", "wineserver", "wine"}) {
    // SIGKILL cannot be trapped, so servers started with control/ignore-term end too.
    for (pid_t pid : LiveStandIns(bundle, name)) kill(pid, SIGKILL);
  }
  // The sockets its stand-in X11 servers left, unless another server answers there by now.
  std::istringstream sockets(ReadFile(bundle.record + "/sockets"));
  for (std::string socket; std::getline(sockets, socket);) {
    if (!DoesSocketAnswer(socket)) unlink(socket.c_str());
  }
  std::error_code error;
  // A test may have made folders read-only; give the owner its rights back before removing.
  fs::permissions(bundle.root, fs::perms::owner_all, fs::perm_options::add, error);
  for (auto it = fs::recursive_directory_iterator(bundle.root, error);
       it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_directory(error) && !it->is_symlink(error)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
    }
  }
  fs::remove_all(bundle.root, error);
}

void WriteFile(const std::string& path, const std::string& content) {
  // Binary mode with truncation leaves the file holding exactly content, replacing anything
  // earlier.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  EXPECT_TRUE(out.good()) << "cannot write " << path;
}

// A missing or unreadable file gives an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

bool PathExists(const std::string& path) {
  struct stat info;
  // lstat does not follow links, so a dangling symlink still counts as existing.
  return lstat(path.c_str(), &info) == 0;
}

// The prologue writes each word followed by a NUL, so splitting at NULs gives the words back,
// including empty ones and ones holding newlines.
std::vector<std::string> RecordedArgs(const TestBundle& bundle, const std::string& name) {
  std::vector<std::string> args;
  std::string content = ReadFile(bundle.record + "/" + name + ".argv");
  std::string::size_type start = 0;
  for (std::string::size_type end; (end = content.find('\0', start)) != std::string::npos;
       start = end + 1) {
    args.push_back(content.substr(start, end - start));
  }
  return args;
}

// env -0 ends each entry with a NUL. Splitting at the first = lets values contain =, and entries
// without = are skipped.
std::map<std::string, std::string> RecordedEnv(const TestBundle& bundle, const std::string& name) {
  std::map<std::string, std::string> env;
  std::string content = ReadFile(bundle.record + "/" + name + ".env");
  std::string::size_type start = 0;
  for (std::string::size_type end; (end = content.find('\0', start)) != std::string::npos;
       start = end + 1) {
    std::string entry = content.substr(start, end - start);
    std::string::size_type equals = entry.find('=');
    if (equals != std::string::npos) env[entry.substr(0, equals)] = entry.substr(equals + 1);
  }
  return env;
}

// The prologue appends one line per call, so the call count is the line count, and a missing file
// gives 0.
int RecordedCalls(const TestBundle& bundle, const std::string& name) {
  std::string content = ReadFile(bundle.record + "/" + name + ".calls");
  int lines = 0;
  for (char c : content) lines += c == '\n';
  return lines;
}

// A marker stays after its process ends, so liveness is decided by IsProcessRunning. The prefix
// includes the dot, so wine does not match wineserver.«pid». A missing running folder gives an
// empty list through error.
std::vector<pid_t> LiveStandIns(const TestBundle& bundle, const std::string& name) {
  std::vector<pid_t> pids;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(bundle.running, error)) {
    std::string file = entry.path().filename().string();
    if (file.compare(0, name.size() + 1, name + ".") != 0) continue;
    pid_t pid = static_cast<pid_t>(std::atoi(file.c_str() + name.size() + 1));
    if (pid > 0 && IsProcessRunning(pid)) pids.push_back(pid);
  }
  return pids;
}

// Polls every 10 ms and returns false once more than the given seconds have passed with no live
// process of that name.
bool WaitForStandIn(const TestBundle& bundle, const std::string& name, double seconds) {
  auto start = std::chrono::steady_clock::now();
  while (LiveStandIns(bundle, name).empty()) {
    if (SecondsSince(start) > seconds) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Waits only for the X11 and Wine servers, not for the engine script.
bool WaitForStandInsToEnd(const TestBundle& bundle, double seconds) {
  auto start = std::chrono::steady_clock::now();
  while (!LiveStandIns(bundle, "QVX11Server").empty() ||
         !LiveStandIns(bundle, "wineserver").empty()) {
    if (SecondsSince(start) > seconds) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// A non-empty folder in kLaunchersVariable overrides the built paths. Any program other than
// Valnor maps to the Brackenfold binary.
std::string BuiltLauncher(const std::string& program) {
  const char* folder = std::getenv(kLaunchersVariable);
  if (folder != nullptr && *folder != '\0') return std::string(folder) + "/" + program;
  return program == "Valnor" ? VALNOR_BINARY : BRACKENFOLD_BINARY;
}

std::string InstallLauncher(const TestBundle& bundle, const std::string& program) {
  std::string from = BuiltLauncher(program);
  std::string to = program == "Valnor"
                       ? bundle.contents + kValnorSuffix
                       : bundle.contents + kBrackenfoldSuffix;
  MakeFolder(fs::path(to).parent_path().string());
  std::error_code error;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
  EXPECT_FALSE(error) << "cannot copy " << from << ": " << error.message();
  return to;
}

pid_t StartProgram(const std::string& program, const std::string& argv0,
                   const RunOptions& options, const std::string& outFile,
                   const std::string& errFile) {
  pid_t pid = fork();
  if (pid == 0) {
    // Its own process group lets WaitProgram kill the program and every descendant with
    // kill(-pid).
    setpgid(0, 0);
    int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int in = open("/dev/null", O_RDONLY);
    // Distinct exit statuses tell setup failure (126), a failed user switch (125) and a failed
    // exec (127) apart.
    if (out < 0 || err < 0 || in < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    for (const std::string& name : options.unsetEnv) unsetenv(name.c_str());
    for (const auto& [name, value] : options.env) setenv(name.c_str(), value.c_str(), 1);
    if (options.asNobody) {
      // setgroups runs first, while the process still has the right. setgid comes before setuid
      // because after setuid the group can no longer be changed.
      if (setgroups(0, nullptr) != 0 || setgid(kNobodyGid) != 0 || setuid(kNobodyUid) != 0) {
        _exit(125);
      }
      setenv("HOME", "/", 1);
    }
    if (!options.workingFolder.empty() && chdir(options.workingFolder.c_str()) != 0) _exit(126);
    // The child closes its copy of the write end. Otherwise that copy would hold the pipe open and
    // its own read would never see end of file.
    if (options.startGateWriteFd >= 0) close(options.startGateWriteFd);
    if (options.startGateFd >= 0) {
      // The gate opens for every waiting child at once, when the parent closes its end.
      char byte;
      // read blocks until every write end is closed, then returns 0 for all waiting children
      // together.
      while (read(options.startGateFd, &byte, 1) > 0) {
      }
      close(options.startGateFd);
    }
    std::vector<char*> argv = {const_cast<char*>(argv0.c_str())};
    for (const std::string& word : options.args) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  EXPECT_GT(pid, 0) << "fork: " << std::strerror(errno);
  return pid;
}

// Polls every 5 ms. If waitpid fails, for example for a non-child, the result is returned empty
// with no output read. On timeout the group and the process are killed and reaped, so the status
// reports SIGKILL.
RunResult WaitProgram(pid_t pid, double seconds, const std::string& outFile,
                      const std::string& errFile) {
  RunResult result;
  auto start = std::chrono::steady_clock::now();
  int status = 0;
  while (true) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0) return result;
    if (SecondsSince(start) > seconds) {
      result.timedOut = true;
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  result.out = ReadFile(outFile);
  result.err = ReadFile(errFile);
  return result;
}

RunResult RunProgram(const std::string& program, const std::string& argv0,
                     const RunOptions& options) {
  static int counter = 0;
  // The process ID and a call counter make the file names distinct across parallel test processes
  // and repeated calls. Both files are removed once read.
  std::string base = "/tmp/quillon-run." + std::to_string(getpid()) + "." + std::to_string(++counter);
  std::string outFile = base + ".out";
  std::string errFile = base + ".err";
  pid_t pid = StartProgram(program, argv0, options, outFile, errFile);
  RunResult result = WaitProgram(pid, options.limitSeconds, outFile, errFile);
  unlink(outFile.c_str());
  unlink(errFile.c_str());
  return result;
}

// bin comes first on PATH, ahead of the inherited PATH or a default. The child gets a 5-second
// wait, a fixed DISPLAY, and no WAYLAND_DISPLAY.
RunOptions LauncherRunOptions(const TestBundle& bundle) {
  RunOptions options;
  const char* path = std::getenv("PATH");
  options.env["PATH"] = bundle.bin + ":" + (path ? path : "/usr/bin:/bin");
  options.env["QUILLON_WAIT_SECONDS"] = "5";
  options.env["DISPLAY"] = ":quillon-test";
  options.unsetEnv = {"WAYLAND_DISPLAY"};
  return options;
}
