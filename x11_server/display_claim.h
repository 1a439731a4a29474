// Holding display :N as X servers do: the lock file /tmp/.XN-lock with this process's ID, and
// the listening sockets /tmp/.X11-unix/XN (mode 0700) and, on Linux, the abstract name
// "\0/tmp/.X11-unix/XN", which libxcb tries first there.
#ifndef QUILLON_X11_SERVER_DISPLAY_CLAIM_H_
#define QUILLON_X11_SERVER_DISPLAY_CLAIM_H_

#include <string>
#include <vector>

// What this process holds of a display.
struct DisplayClaim {
  int number = -1;
  bool lockHeld = false;
  bool socketMade = false;
  std::vector<int> listeners;  // non-blocking, close-on-exec
};

// Returns the lock file's text for process pid: the ID as "%10d\n".
std::string LockFileText(long pid);

// Takes the lock file of display number for this process: created whole (written beside it,
// then linked into place, so no reader sees it half written); a lock that names no live
// process is stale and replaced. Returns false with *why when a live process holds it or it
// cannot be made.
bool TakeDisplayLock(int number, DisplayClaim* claim, std::string* why);

// Listens on the display's socket path, and on its abstract name where the system has those:
// creates /tmp/.X11-unix (mode 01777) when missing, replaces a socket that refuses
// connections (left by a killed server), and makes the socket file with mode 0700. Returns
// false with *why when a server answers there, something else lies there, or a step fails;
// what was made by then stays in claim for ReleaseDisplay.
bool ListenOnDisplay(int number, DisplayClaim* claim, std::string* why);

// Closes the listeners and removes the socket file and the lock file this process made (the
// lock only while it still names this process).
void ReleaseDisplay(DisplayClaim* claim);

#endif  // QUILLON_X11_SERVER_DISPLAY_CLAIM_H_
