// QVX11Server's modes: hidden (Xvfb) without any desktop, boxed (Xephyr) on the test desktop,
// a program named by path, and the settings that cannot work.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/programs.h"
#include "x11_server/display_claim.h"
#include "x11_server/server_test_fixture.h"

namespace {

// Writes a wrapper's Info.plist with the given string keys beside folder/MacOS and returns
// folder/MacOS, the server's working folder.
std::string WrapperWithSettings(const std::string& folder,
                                const std::vector<std::pair<std::string, std::string>>& keys) {
  // The plist goes to Contents/Info.plist, one level above the returned MacOS folder. That is the
  // ../Info.plist the server reads when started with MacOS as its working folder.
  const std::string macos = folder + "/Contents/MacOS";
  std::filesystem::create_directories(macos);
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
  // Each pair becomes a key followed by a string element; keys and values are inserted as given,
  // so they must hold no XML markup characters.
  for (const auto& [key, value] : keys) text += "\t<key>" + key + "</key>\n\t<string>" + value + "</string>\n";
  text += "</dict>\n</plist>\n";
  WriteFile(folder + "/Contents/Info.plist", text);
  return macos;
}

// The fixture starts the server with DISPLAY unset, so mode auto has no desktop to use and falls
// to a hidden Xvfb screen of the default size.
TEST_F(ServerTest, WithoutAnyDisplayItServesAHiddenScreen) {
  ServerProcess& server = ReadyServer(60);
  EXPECT_NE(ServerLog(server).find(
                "QVX11Server: :60 serves a hidden 1920x1080x24 screen of Xvfb (mode auto: DISPLAY is not set)\n"),
            std::string::npos)
      << ServerLog(server);
  const RunResult info = RunClient("xdpyinfo -display :60");
  EXPECT_NE(info.out.find("dimensions:    1920x1080 pixels"), std::string::npos) << info.err;
  // The test client's shm check runs through :60's relay, so shared-memory requests must pass it
  // too.
  const RunResult shm = RunClient(TestClient() + " shm", {{"DISPLAY", ":60"}});
  EXPECT_EQ(shm.exitStatus, 0) << shm.out << shm.err;
  // The whole screen's pixels, 8 MB, many buffers' worth, come through whole.
  if (!FindProgramOnPath("xwd").empty()) {
    const RunResult picture = RunClient("xwd -root -silent -display :60 | wc -c");
    // The bound is 1920*1080*4 = 8,294,400 bytes, four bytes a pixel without the dump's header, so
    // a smaller count means the image was cut short.
    EXPECT_GE(std::atol(picture.out.c_str()), 1920L * 1080 * 4) << picture.err;
  }
}

TEST_F(ServerTest, TheScreenSettingSizesTheHiddenScreen) {
  ServerOptions options;
  // WIDTHxHEIGHTxDEPTH: 800x600x16 must show up both as the root's dimensions and as 16 planes.
  options.env = {{"QUILLON_X11_SCREEN", "800x600x16"}};
  ReadyServer(64, options);
  RunResult info = RunClient("xdpyinfo -display :64");
  EXPECT_NE(info.out.find("dimensions:    800x600 pixels"), std::string::npos) << info.err;
  EXPECT_NE(info.out.find("depth of root window:    16 planes"), std::string::npos) << info.out;
  // A value that is no screen is named, and the default used; Info.plist sets it too.
  options.env = {};
  options.workingFolder = WrapperWithSettings(folder_, {{"Quillon X11 Screen", "huge"}});
  ServerProcess& named = ReadyServer(65, options);
  EXPECT_NE(ServerLog(named).find("QVX11Server: the screen \"huge\" (from Info.plist key \"Quillon X11 "
                                  "Screen\") is no WIDTHxHEIGHTxDEPTH; 1920x1080x24 is used\n"),
            std::string::npos)
      << ServerLog(named);
  info = RunClient("xdpyinfo -display :65");
  EXPECT_NE(info.out.find("dimensions:    1920x1080 pixels"), std::string::npos) << info.err;
}

TEST_F(ServerTest, BoxedModeShowsAnXephyrWindowOnTheDesktop) {
  // Boxed mode needs the Xephyr program; without it the test is skipped rather than failed.
  if (FindProgramOnPath("Xephyr").empty()) GTEST_SKIP() << "skipped: Xephyr is not installed";
  const TestDesktop desktop = Desktop(5);
  ServerOptions options = OnDesktop(desktop);
  // These entries are added on top of the options that aim the server at the test desktop :5.
  options.env["QUILLON_X11_MODE"] = "boxed";
  options.env["QUILLON_X11_SCREEN"] = "640x480x24";
  ServerProcess& server = ReadyServer(66, options);
  EXPECT_NE(ServerLog(server).find(":66 serves a 640x480 Xephyr window on the desktop display :5 "
                                   "(mode boxed from QUILLON_X11_MODE: :5 answers)"),
            std::string::npos)
      << ServerLog(server);
  const RunResult info = RunClient("xdpyinfo -display :66");
  EXPECT_NE(info.out.find("dimensions:    640x480 pixels"), std::string::npos) << info.err;
  // The desktop demands its own cookie, so xwininfo gets the desktop's XAUTHORITY to list its
  // windows and find Xephyr's 640x480 window.
  const RunResult tree = RunClient("xwininfo -root -tree -display :5", {{"XAUTHORITY", desktop.xauthority}});
  EXPECT_NE(tree.out.find("Xephyr"), std::string::npos) << tree.out;
  EXPECT_NE(tree.out.find("640x480"), std::string::npos) << tree.out;
}

TEST_F(ServerTest, AProgramPathIsStartedAsTheInnerServer) {
  ServerOptions options;
  // An absolute path as the mode makes that program the inner server; the log names the Info.plist
  // key as the mode's source.
  options.workingFolder = WrapperWithSettings(folder_, {{"Quillon X11 Mode", "/usr/bin/Xvfb"}});
  ServerProcess& server = ReadyServer(67, options);
  EXPECT_NE(ServerLog(server).find(":67 serves the X server /usr/bin/Xvfb (mode /usr/bin/Xvfb from "
                                   "Info.plist key \"Quillon X11 Mode\")"),
            std::string::npos)
      << ServerLog(server);
  EXPECT_EQ(RunClient("xdpyinfo -display :67 > /dev/null").exitStatus, 0);
}

TEST_F(ServerTest, TheInnerDisplayStepsPastTakenOnesAndServersThatEndAtTheirStart) {
  // :20080 is taken by a live process's lock; the program ends at its start on :20081.
  WriteFile("/tmp/.X20080-lock", LockFileText(getpid()));
  const std::string program = folder_ + "/picky-server";
  // The script exits with status 3 only for :20081 and otherwise replaces itself with Xvfb,
  // passing all its arguments on.
  WriteFile(program, "#!/bin/sh\ncase \"$1\" in :20081) echo refusing $1; exit 3 ;; esac\nexec Xvfb \"$@\"\n");
  chmod(program.c_str(), 0755);
  ServerOptions options;
  options.env = {{"QUILLON_X11_MODE", program}};
  ServerProcess& server = ReadyServer(80, options);
  const std::string log = ServerLog(server);
  EXPECT_NE(log.find("QVX11Server: " + program + " ended at its start on :20081 (exit status 3); "
                     "trying the next display\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("is ready on the inner display :20082"), std::string::npos) << log;
  EXPECT_EQ(RunClient("xdpyinfo -display :80 > /dev/null").exitStatus, 0);
}

TEST_F(ServerTest, AnInnerServerThatNeverGetsReadyIsGivenUpWithinTheBound) {
  const std::string program = folder_ + "/silent-server";
  // exec makes sleep keep the script's pid, so stopping the inner server stops the sleep; the odd
  // duration makes its command line easy to find.
  WriteFile(program, "#!/bin/sh\nexec sleep 59.123\n");
  chmod(program.c_str(), 0755);
  ServerOptions options;
  // A one-second bound keeps the wait for readiness short; the log line quotes it as "within 1 s".
  options.env = {{"QUILLON_X11_MODE", program}, {"QUILLON_WAIT_SECONDS", "1"}};
  // Server rather than ReadyServer, since this server is expected never to answer.
  ServerProcess& server = Server(81, options);
  EXPECT_EQ(WaitForServerEnd(&server, 20), 1);
  EXPECT_NE(ServerLog(server).find("QVX11Server: :81 cannot be served: " + program +
                                   " did not get ready on :20081 within 1 s\n"),
            std::string::npos)
      << ServerLog(server);
  // The bracket in [s]leep keeps pgrep from matching the shell that runs this very command, so an
  // empty output means the sleep was stopped.
  EXPECT_TRUE(RunClient("pgrep -f '[s]leep 59.123'").out.empty());
  EXPECT_FALSE(PathExists("/tmp/.X81-lock"));
}

TEST_F(ServerTest, ADesktopThatRefusesTheCookieIsNoDesktop) {
  const TestDesktop desktop = Desktop(5);
  const std::string wrong = folder_ + "/wrong.xauth";
  // A cookie for :5 kept in a separate file; it does not match the desktop's own, so the desktop
  // refuses connections that use it.
  ASSERT_EQ(RunClient("xauth -q -f " + wrong + " add :5 MIT-MAGIC-COOKIE-1 00112233445566778899aabbccddeeff").exitStatus, 0);
  ServerOptions options = OnDesktop(desktop);
  // Overrides the desktop's cookie file that the desktop options carry.
  options.env["XAUTHORITY"] = wrong;
  // Auto falls back to a hidden screen.
  ServerProcess& fallback = ReadyServer(68, options);
  EXPECT_NE(ServerLog(fallback).find(":68 serves a hidden 1920x1080x24 screen of Xvfb (mode auto: "
                                     ":5 refuses the connection"),
            std::string::npos)
      << ServerLog(fallback);
  // Desktop mode ends at once, saying why and what to do, and never listens.
  options.env["QUILLON_X11_MODE"] = "desktop";
  // Server rather than ReadyServer, because desktop mode with a refusing desktop must end without
  // ever listening.
  ServerProcess& refused = Server(69, options);
  EXPECT_EQ(WaitForServerEnd(&refused, 20), 1);
  EXPECT_NE(ServerLog(refused).find("QVX11Server: :69 cannot serve the desktop: no desktop display "
                                    "answers (mode desktop from QUILLON_X11_MODE: :5 refuses the "
                                    "connection"),
            std::string::npos)
      << ServerLog(refused);
  // The mode is chosen before the lock is taken and before listening, so a failed choice leaves
  // neither socket nor lock behind.
  EXPECT_FALSE(PathExists("/tmp/.X11-unix/X69"));
  EXPECT_FALSE(PathExists("/tmp/.X69-lock"));
}

TEST_F(ServerTest, ASettingThatCannotWorkEndsTheServerWithItsFix) {
  // This plist sets the bad mode "fancy" for the cases that run in its folder.
  const std::string plistFolder = WrapperWithSettings(folder_ + "/plist", {{"Quillon X11 Mode", "fancy"}});
  // An empty folder as PATH means Xvfb cannot be found in the hidden-mode case.
  const std::string emptyPath = folder_ + "/empty-path";
  std::filesystem::create_directories(emptyPath);
  // Each case gives the server's environment, its working folder (empty meaning the fixture's
  // default) and the whole log it must write.
  const struct {
    std::map<std::string, std::string> env;
    std::string workingFolder;
    std::string line;
  } cases[] = {
      {{{"QUILLON_X11_MODE", "fancy"}}, "",
       "QVX11Server: :70 cannot start: the mode \"fancy\" (from QUILLON_X11_MODE) is none of auto, "
       "desktop, boxed, hidden or the absolute path of an X server; set QUILLON_X11_MODE to one of them\n"},
      {{}, plistFolder,
       "QVX11Server: :70 cannot start: the mode \"fancy\" (from Info.plist key \"Quillon X11 Mode\") "
       "is none of auto, desktop, boxed, hidden or the absolute path of an X server; set the "
       "Info.plist key \"Quillon X11 Mode\" to one of them\n"},
      {{{"QUILLON_X11_MODE", "/nonexistent/Xserver"}}, plistFolder,
       "QVX11Server: :70 cannot start the X server /nonexistent/Xserver: no executable file is "
       "there (mode /nonexistent/Xserver from QUILLON_X11_MODE); install it there, or set "
       "QUILLON_X11_MODE to auto\n"},
      {{{"QUILLON_X11_MODE", "hidden"}, {"PATH", emptyPath}}, "",
       "QVX11Server: :70 cannot start Xvfb: it is not installed (mode hidden from "
       "QUILLON_X11_MODE); install it (on Debian: apt-get install xvfb), or start from a desktop "
       "session, or set QUILLON_X11_MODE to desktop\n"},
      {{{"QUILLON_X11_MODE", "boxed"}}, "",
       "QVX11Server: :70 cannot open an Xephyr window: no desktop display answers (mode boxed "
       "from QUILLON_X11_MODE: DISPLAY is not set); start it from a desktop session, or set "
       "QUILLON_X11_MODE to auto or hidden\n"},
  };
  // The third case runs in the plist folder, yet its line names QUILLON_X11_MODE: the environment
  // variable wins over the Info.plist key.
  for (const auto& c : cases) {
    ServerOptions options;
    options.env = c.env;
    options.workingFolder = c.workingFolder;
    ServerProcess& server = Server(70, options);
    EXPECT_EQ(WaitForServerEnd(&server, 20), 1) << c.line;
    // The whole log must equal the one line, so a failing setting logs nothing before or after it.
    EXPECT_EQ(ServerLog(server), c.line);
    // Every case must end before the lock and the listening socket are taken.
    EXPECT_FALSE(PathExists("/tmp/.X11-unix/X70"));
    EXPECT_FALSE(PathExists("/tmp/.X70-lock"));
  }
}

}  // namespace
