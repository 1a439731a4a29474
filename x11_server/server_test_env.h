// What the QVX11Server process tests share: a private /tmp and network namespace (so that X11
// sockets, lock files and abstract names of the tests meet nothing else on the machine), test
// desktops (Xvfb servers that demand their cookie), QVX11Server runs and X clients.
#ifndef QUILLON_X11_SERVER_SERVER_TEST_ENV_H_
#define QUILLON_X11_SERVER_SERVER_TEST_ENV_H_

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "tests/fixture.h"

// Moves this process, once, into a mount namespace with a fresh tmpfs on /tmp (with
// /tmp/.X11-unix, mode 01777) and a network namespace of its own with its loopback up; a
// checkout or build below /tmp is bound back in place. Returns false where that cannot be done
// (not root, another system).
bool UsePrivateTmpAndNetwork();

// Returns why the process tests cannot run here ("" when they can): no private namespaces, no
// native test client, or a missing program (Xvfb, xauth, xdpyinfo, xprop, xwininfo, setpriv).
std::string MissingForServerTests();

// A test desktop: an Xvfb of the test's own that demands its cookie.
struct TestDesktop {
  int number = -1;
  std::string display;    // ":D"
  std::string xauthority; // the file with its cookie, written by xauth
  pid_t pid = 0;
};

// How a test desktop lets clients in.
enum class DesktopAccess {
  kCookie,      // only with its cookie (its Xauthority file)
  kCookieTcp,   // the same, and it listens on TCP port 6000 + number too
  kLocalUsers   // without -auth: every local client, as a desktop that admits by localuser
};

// Starts a test desktop on display number with a screen of WxHxD (1234x567x24 unless given);
// its Xauthority file goes into folder. Returns false when it does not answer within 20 s.
bool StartTestDesktop(int number, const std::string& folder, DesktopAccess access,
                      TestDesktop* desktop, const std::string& screen = "1234x567x24");

// A QVX11Server run of a test.
struct ServerProcess {
  pid_t pid = 0;
  std::string display;  // ":N"
  std::string log;      // the file its stdout and stderr go to
};

// The options of a QVX11Server run: its environment on top of the test's (DISPLAY and
// XAUTHORITY are removed unless set here), and its working folder (Contents/MacOS of a bundle).
struct ServerOptions {
  std::map<std::string, std::string> env;
  std::string workingFolder;
};

// Starts the built QVX11Server on display number with options, its output into folder/NAME.log.
ServerProcess StartServer(int number, const ServerOptions& options, const std::string& folder);

// Waits up to seconds until the server's display accepts a connection; false when it ends or
// the time runs out.
bool WaitForServer(const ServerProcess& server, double seconds);

// Waits up to seconds for the server to end; returns its exit status (-1 when it did not end,
// or was killed by a signal).
int WaitForServerEnd(ServerProcess* server, double seconds);

// Returns the server's log so far.
std::string ServerLog(const ServerProcess& server);

// Sends SIGKILL to the server and reaps it.
void KillServer(ServerProcess* server);

// Runs a shell command as a client, with XAUTHORITY pointing nowhere unless env sets it; as the
// user nobody when asNobody. Bounded at 30 s.
RunResult RunClient(const std::string& command, const std::map<std::string, std::string>& env = {},
                    bool asNobody = false);

// Starts the test client's "window NAME" on display in the background and waits for it to say
// "ready"; returns its ID (0 when it did not), with its output in outFile.
pid_t StartWindowClient(const std::string& display, const std::string& name,
                        const std::string& outFile);

// Returns true when a window named name shows in xwininfo's tree of the test desktop.
bool DesktopShowsWindow(const TestDesktop& desktop, const std::string& name);

// Returns the inner display number the log names ("... ready on the inner display :M ..."),
// and the inner server's process ID in *pid; -1 when it names none.
int InnerDisplayFromLog(const std::string& log, pid_t* pid);

// Returns true when process pid lives and is no zombie.
bool IsAlive(pid_t pid);

// Waits up to seconds for process pid to be gone; true when it is.
bool WaitUntilGone(pid_t pid, double seconds);

// The native test client's path; "" when it was not built.
std::string TestClient();

#endif  // QUILLON_X11_SERVER_SERVER_TEST_ENV_H_
