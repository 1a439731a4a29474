// The X server QVX11Server starts for the hidden and boxed modes (Xvfb, Xephyr) or a program
// named by path: on a private inner display M, demanding a fresh cookie, tied to this process
// so that it never outlives it, and relayed to :N once it is ready.
#ifndef QUILLON_X11_SERVER_INNER_SERVER_H_
#define QUILLON_X11_SERVER_INNER_SERVER_H_

#include <sys/types.h>

#include <string>
#include <vector>

#include "x11_server/desktop_contact.h"
#include "x11_server/screen_setting.h"
#include "x11_server/x11_mode.h"

// Inner displays start at this distance above :N.
inline constexpr int kInnerDisplayOffset = 20000;

// How many inner displays are tried when a server ends at its start.
inline constexpr int kInnerServerTries = 8;

// A started inner server.
struct InnerServer {
  pid_t pid = 0;
  pid_t watcher = 0;        // what kills it where the system cannot (macOS); 0 on Linux
  int display = -1;         // M
  std::string name;         // "Xvfb", "Xephyr" or the program's path, for the log
  DisplayContact contact;   // how the relay reaches it, with the MIT-MAGIC-COOKIE-1 it demands
};

// Returns the words that start program as the server of mode on display m: ":M -auth FILE
// -nolisten tcp -noreset -displayfd FD", then "-screen 0 WxHxD" for Xvfb or "-screen WxH
// -resizeable" for Xephyr.
std::vector<std::string> ComposeInnerServerWords(X11Mode mode, const std::string& program, int m,
                                                 const std::string& authFile, int displayFd,
                                                 const ScreenSize& screen);

// Returns true when no server holds display m: IsDisplayTaken finds nothing in /tmp and, on
// Linux, its abstract name does not answer.
bool IsInnerDisplayFree(int m);

// Returns the first free display from 20000 + ownDisplay on (stepping past taken ones), or
// -1 when a hundred in a row are taken.
int ChooseInnerDisplay(int from);

// Starts program for mode on a free inner display and waits until it says it is ready
// (-displayfd) and has taken a first connection made with its cookie (X servers read their
// -auth file at the first connection), at most WaitBoundSeconds(); a server that ends at its start is tried again on
// the next display, up to kInnerServerTries times. Its Xauthority file lies in a private 0700
// folder and is removed once the server is ready. Returns false with *why (and nothing left
// running) when it cannot be had, or when a quit signal came in.
bool StartInnerServer(X11Mode mode, const std::string& program, const ScreenSize& screen,
                      int ownDisplay, InnerServer* server, std::string* why);

// Returns "" while the inner server runs; once it has ended, reaps it and returns the log line
// that says so.
std::string InnerServerEnded(InnerServer* server);

// Ends the inner server (SIGTERM, SIGKILL after 2 s) and reaps it.
void StopInnerServer(InnerServer* server);

#endif  // QUILLON_X11_SERVER_INNER_SERVER_H_
