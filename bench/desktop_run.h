// On a desktop (an Xvfb of the benchmark's own that demands its cookie): the time from opening a
// bundle to its program's first window, against Wine run straight on that desktop; and what the
// bundle's X11 server costs a drawing-heavy client, against the desktop directly.
#ifndef QUILLON_BENCH_DESKTOP_RUN_H_
#define QUILLON_BENCH_DESKTOP_RUN_H_

#include <string>
#include <vector>

// The time to the first window, or why it could not be measured.
struct FirstWindowFigure {
  std::string skipped;        // "" when it ran, else the reason
  int runs = 0;
  double bundleSeconds = 0;   // median: Valnor started to the window mapped on the desktop
  double byHandSeconds = 0;   // median: "wine program.exe" started to the window mapped
  double ratio = 0;           // median of the paired ratios bundle / by hand
  // The same "wine program.exe" with the environment the bundle's engine adapter gives Wine
  // (Mono, Gecko and winemenubuilder off, fixme lines off): what the launcher and its X11 server
  // add, apart from what the adapter asks of Wine.
  double sameEnvSeconds = 0;
  double sameEnvRatio = 0;    // median of the paired ratios bundle / by hand in that environment
  int failedRuns = 0;         // runs in which no window showed up within the bound
};

// Returns the comparison over runs pairs, with the bundle made in workFolder.
FirstWindowFigure MeasureFirstWindow(int runs, const std::string& workFolder);

// One x11perf test through the bundle's display against the desktop directly.
struct RelayTest {
  std::string test;        // x11perf's test name, such as "putimage500"
  std::string what;        // what it moves, in a few words
  bool drawing = false;    // drawing as Wine draws: through shared memory, or many small requests
  double directRate = 0;   // operations a second on the desktop display
  double relayRate = 0;    // operations a second through QVX11Server's relay
};

// The relay's throughput, or why it could not be measured.
struct RelayFigure {
  std::string skipped;
  std::vector<RelayTest> tests;
};

// Returns x11perf's rates for a few drawing-heavy tests, each the better of two runs, through a
// QVX11Server in desktop mode and on the desktop directly; scratch files go into workFolder.
RelayFigure MeasureRelayThroughput(const std::string& workFolder);

#endif  // QUILLON_BENCH_DESKTOP_RUN_H_
