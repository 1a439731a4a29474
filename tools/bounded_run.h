// Running the installer's Brackenfold for a bounded time: past the bound, or on the tool's own
// quit, its run is ended the way a user's quit ends it.
#ifndef QUILLON_TOOLS_BOUNDED_RUN_H_
#define QUILLON_TOOLS_BOUNDED_RUN_H_

#include <string>

// How long a launcher gets to end its run after its SIGTERM before it is killed: its quit takes
// at most about 11 seconds (the Wine clients' end, the servers' grace, the X server's end).
inline constexpr double kLauncherEndSeconds = 60;

// How a bounded run ended.
struct BoundedRunEnd {
  int status = -1;         // the wait status; -1 when it could not be started or waited for
  bool overBound = false;  // it still ran when the bound passed, and was ended
  bool quit = false;       // a quit signal came in while it ran, and it was ended
  bool killed = false;     // it lived on endSeconds after its SIGTERM and got SIGKILL
};

// Runs command through /bin/sh -c in a process group of its own (so a Ctrl-C in the terminal
// reaches only the tool); the command must exec its program, so that the shell's ID becomes the
// program's. Returns once it has ended, or, when seconds have passed or a quit signal has come
// in first, sends SIGTERM to that one process, waits up to endSeconds for it to end, then
// sends SIGKILL; no other process is signalled.
BoundedRunEnd RunWithinBound(const std::string& command, double seconds, double endSeconds);

#endif  // QUILLON_TOOLS_BOUNDED_RUN_H_
