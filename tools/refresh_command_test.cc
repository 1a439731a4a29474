// quillon-bundle refresh on bundles made by this build's tool and then aged by hand: older
// launchers, QVX11Server a link to an X server, no mode key; and on a bundle whose launcher runs.
#include "tools/refresh_command.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "bundle/info_plist.h"
#include "bundle/x11_settings.h"
#include "process/instance_guard.h"

namespace fs = std::filesystem;

namespace {

// Each case pairs a link target with the mode refresh should keep. Xvfb and Xephyr are dropped by
// file name in any folder, so "/opt/x/bin/Xvfb" gives "" too. A relative or empty target also
// gives "", and any other absolute target is kept as it is.
TEST(RefreshCommand, KeepsAnOldServerOnlyWhenItIsNoneOfDebiansOwn) {
  const struct {
    const char* linkTarget;
    const char* kept;
  } cases[] = {
      {"/usr/bin/Xvfb", ""},   {"/usr/bin/Xephyr", ""},
      {"/opt/x/bin/Xvfb", ""}, {"/opt/xpra/bin/Xdummy", "/opt/xpra/bin/Xdummy"},
      {"../../Xnest", ""},     {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ModeKeepingOldServer(c.linkTarget), c.kept) << c.linkTarget;
}

// Reads the whole file as bytes. A file that cannot be opened reads as "".
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Truncates the file and writes text as bytes; a failed write goes unreported.
void WriteAll(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Runs the built tool with words (quoted for the shell by the caller); returns its exit status
// and what it printed on both streams.
int RunTool(const std::string& words, std::string* output) {
  // Only the tool's path is quoted here; the words go in as the caller quoted them. Stderr is
  // merged into stdout, so output holds both streams in the order they came.
  const std::string command = std::string("'") + QUILLON_BUNDLE_TOOL + "' " + words + " 2>&1";
  std::FILE* pipe = popen(command.c_str(), "r");
  // A pipe that cannot be opened gives -1, which no exit status can be.
  if (pipe == nullptr) return -1;
  char buffer[4096];
  output->clear();
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output->append(buffer, got);
  const int status = pclose(pipe);
  // A tool killed by a signal also gives -1, so it never matches an expected status.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A bundle made by the tool in a fresh folder, from a prefix that is only a drive_c folder.
class RefreshedBundle : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the created folder's name over the XXXXXX in pattern itself.
    char pattern[] = "/tmp/quillon-refresh.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    fs::create_directories(folder_ + "/prefix/drive_c");
    std::string output;
    // Makes Old.app in folder_ from the bare prefix; on failure the tool's output is shown.
    ASSERT_EQ(RunTool("--name Old --dest '" + folder_ + "' --prefix-from '" + folder_ + "/prefix'", &output), 0)
        << output;
    contents_ = folder_ + "/Old.app/Contents";
    server_ = contents_ + "/MacOS/QVX11.app/Contents/MacOS/QVX11Server";
  }
  void TearDown() override {
    std::error_code error;
    // Uses the error_code overload, so a leftover that cannot be removed never throws from
    // teardown.
    fs::remove_all(folder_, error);
  }

  // Makes the bundle look as the tool made bundles before its X11 server was its own: older
  // launchers and companions, QVX11Server a link to linkTarget, no mode key in Info.plist.
  void Age(const std::string& linkTarget) {
    // Each file becomes a small script, so afterwards a test can tell by content whether refresh
    // replaced it.
    for (const char* file : {"/MacOS/Valnor", "/MacOS/pidof", "/SharedSupport/Ambergate/bin/wine",
                             "/Brackenfold.app/Contents/MacOS/Brackenfold"}) {
      WriteAll(contents_ + file, "#!/bin/sh\n# older\n");
    }
    fs::remove(server_);
    // create_symlink does not check the target, so the test needs no X server installed.
    fs::create_symlink(linkTarget, server_);
    std::string plist = ReadAll(contents_ + "/Info.plist");
    // This is the exact text the tool writes for the auto mode. If it is absent, the ASSERT stops
    // the test rather than aging the bundle only partly.
    const std::string keyLine = "\t<key>Quillon X11 Mode</key>\n\t<string>auto</string>\n";
    const std::string::size_type at = plist.find(keyLine);
    ASSERT_NE(at, std::string::npos) << plist;
    plist.erase(at, keyLine.size());
    WriteAll(contents_ + "/Info.plist", plist);
  }

  std::string folder_;
  std::string contents_;
  std::string server_;
};

TEST_F(RefreshedBundle, GivesAnOldBundleThisBuildsFilesAndLeavesItsSettings) {
  Age("/usr/bin/Xvfb");
  fs::create_directories(contents_ + "/SharedSupport/Ambergate/support/default/drive_c/Program Files/Game");
  WriteAll(contents_ + "/SharedSupport/Ambergate/support/default/drive_c/Program Files/Game/game.exe", "MZ game");
  // Taken after Age, so the comparison afterwards is with the aged Info.plist that has no mode
  // key.
  const std::string plistBefore = ReadAll(contents_ + "/Info.plist");

  std::string output;
  ASSERT_EQ(RunTool("refresh '" + folder_ + "/Old.app'", &output), 0) << output;
  // An Xvfb link is reported but not kept as a mode, so no setting is written and Info.plist must
  // stay byte for byte as before.
  EXPECT_NE(output.find("QVX11Server was a link to /usr/bin/Xvfb"), std::string::npos) << output;
  EXPECT_NE(output.find("X11 mode auto (no setting)"), std::string::npos) << output;
  EXPECT_FALSE(fs::is_symlink(server_));
  // These macros name this build's files, against which each replaced file is compared.
  EXPECT_EQ(ReadAll(server_), ReadAll(QUILLON_X11_SERVER));
  EXPECT_EQ(ReadAll(contents_ + "/MacOS/Valnor"), ReadAll(VALNOR_BINARY));
  EXPECT_EQ(ReadAll(contents_ + "/Brackenfold.app/Contents/MacOS/Brackenfold"), ReadAll(BRACKENFOLD_BINARY));
  EXPECT_EQ(ReadAll(contents_ + "/MacOS/pidof"), ReadAll(QUILLON_COMPANIONS "/pidof"));
  EXPECT_EQ(ReadAll(contents_ + "/SharedSupport/Ambergate/bin/wine"), ReadAll(QUILLON_COMPANIONS "/wine"));
  for (const char* file : {"/MacOS/Valnor", "/MacOS/QVX11.app/Contents/MacOS/QVX11Server"}) {
    // The replaced launcher and server must still be executable.
    EXPECT_EQ(access((contents_ + file).c_str(), X_OK), 0) << file;
  }
  // The program, the prefix and the settings as they were; the bundle free again; nothing beside.
  EXPECT_EQ(ReadAll(contents_ + "/Info.plist"), plistBefore);
  EXPECT_EQ(ReadAll(contents_ + "/SharedSupport/Ambergate/support/default/drive_c/Program Files/Game/game.exe"), "MZ game");
  // After refresh releases its claim, the instance file reads "Not Running\n".
  EXPECT_EQ(ReadAll(contents_ + "/.AlreadyRunningPID"), "Not Running\n");
  // No file name anywhere under Contents may still contain ".new.".
  for (const auto& entry : fs::recursive_directory_iterator(contents_)) {
    EXPECT_EQ(entry.path().filename().string().find(".new."), std::string::npos) << entry.path();
  }
}

TEST_F(RefreshedBundle, KeepsAnOtherServerAsTheModeAndSetsAModeAskedFor) {
  Age("/opt/xpra/bin/Xdummy");
  std::string output;
  ASSERT_EQ(RunTool("refresh '" + folder_ + "/Old.app'", &output), 0) << output;
  // Xdummy is not one of Debian's servers, so its absolute path becomes the mode.
  EXPECT_EQ(GetFromInfoPlist(contents_ + "/Info.plist", kX11ModeKey, kStringKind), "/opt/xpra/bin/Xdummy");
  EXPECT_NE(output.find("Quillon X11 Mode = /opt/xpra/bin/Xdummy"), std::string::npos) << output;

  // The second run names Contents directly. The mode asked for overrides the kept one, and the
  // test expects "xephyr" to be stored as "boxed".
  ASSERT_EQ(RunTool("refresh '" + folder_ + "/Old.app/Contents' --x11 xephyr --x11-screen 1280x800x24", &output), 0)
      << output;
  EXPECT_EQ(GetFromInfoPlist(contents_ + "/Info.plist", kX11ModeKey, kStringKind), "boxed");
  EXPECT_EQ(GetFromInfoPlist(contents_ + "/Info.plist", kX11ScreenKey, kStringKind), "1280x800x24");
  EXPECT_EQ(ReadLaunchConfig(contents_ + "/Info.plist").quickX11KillShutdown, "true");
}

TEST_F(RefreshedBundle, RefusesWhileALauncherHoldsTheBundleAndChangesNothing) {
  Age("/usr/bin/Xvfb");
  const std::string instanceFile = contents_ + "/.AlreadyRunningPID";
  // The pipe makes the parent wait until the child really holds the claim before it runs refresh.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    // A launcher at work: it holds the bundle's claim until it is killed.
    InstanceState claim = TestAndClaimInstance(instanceFile);
    // The child sends 'y' only when its claim was free; any other byte fails the test below.
    const char byte = claim.free ? 'y' : 'n';
    if (write(ready[1], &byte, 1) != 1) _exit(1);
    // The child sleeps holding the claim until the SIGKILL below.
    pause();
    _exit(0);
  }
  // With its own write end closed, the parent's read returns 0 instead of blocking if the child
  // exits without writing.
  close(ready[1]);
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);
  ASSERT_EQ(byte, 'y');

  std::string output;
  // The refusal must name the child's pid as the launcher holding the bundle.
  EXPECT_EQ(RunTool("refresh '" + folder_ + "/Old.app'", &output), 1);
  EXPECT_NE(output.find("is running (its launcher is process " + std::to_string(holder) + ")"), std::string::npos)
      << output;
  // Nothing was replaced: the server is still a link and Valnor is still the old script.
  EXPECT_TRUE(fs::is_symlink(server_));
  EXPECT_EQ(ReadAll(contents_ + "/MacOS/Valnor"), "#!/bin/sh\n# older\n");

  // The child is killed without releasing its claim. The refresh after it must still succeed, so a
  // claim left by a dead process does not block.
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  EXPECT_EQ(RunTool("refresh '" + folder_ + "/Old.app'", &output), 0) << output;
  EXPECT_FALSE(fs::is_symlink(server_));
}

TEST_F(RefreshedBundle, RefusesWhatIsNoBundleAndWordsItDoesNotKnow) {
  struct Case {
    std::string words;
    int status;
    const char* said;
  };
  // The first three are usage errors (status 2). The last three are refusals after parsing (status
  // 1): no bundle, or an X11 option the maker's check rejects.
  const Case cases[] = {
      {"refresh", 2, "refresh needs the bundle"},
      {"refresh '" + folder_ + "/Old.app' --x11", 2, "option --x11 needs a value"},
      {"refresh '" + folder_ + "/Old.app' --fast", 2, "unknown option \"--fast\""},
      {"refresh '" + folder_ + "/prefix'", 1, "is not a wrapper bundle"},
      {"refresh '" + folder_ + "/Old.app' --x11 wayland", 1, "--x11 takes auto, desktop, boxed, hidden"},
      {"refresh '" + folder_ + "/Old.app' --x11-screen 1920x1080x12", 1, "--x11-screen takes WIDTHxHEIGHTxDEPTH"},
  };
  const std::string plist = ReadAll(contents_ + "/Info.plist");
  for (const Case& c : cases) {
    std::string output;
    EXPECT_EQ(RunTool(c.words, &output), c.status) << c.words << "\n" << output;
    EXPECT_NE(output.find(c.said), std::string::npos) << c.words << "\n" << output;
  }
  // No case, whatever its status, may change Info.plist.
  EXPECT_EQ(ReadAll(contents_ + "/Info.plist"), plist);
}

}  // namespace
