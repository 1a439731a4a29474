// The launcher benchmark: launch overhead, CPU while waiting, shutdown latency, a real Wine run
// against a plain script, the in-process pieces, and on a desktop the time to the first window
// and the X11 relay's throughput; prints one table. It reports, it does not
// pass or fail. "--no-real" leaves out the run with real Wine; Google Benchmark's flags pass on.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/desktop_run.h"
#include "bench/micro.h"
#include "bench/real_run.h"
#include "bench/scenarios.h"
#include "tests/private_x11_sockets.h"

namespace {

// One line of the printed table: figure, measured, aim and verdict fill the columns, and a
// non-empty detail prints on an indented line below. The verdict is "met", "MISSED", "INVALID", or
// "-" for rows that only report.
struct Row {
  std::string figure;
  std::string measured;
  std::string aim;
  std::string verdict;
  std::string detail;
};

// Formats exactly one double through a printf-style format into a 128-byte buffer. snprintf
// truncates longer output instead of overrunning, so every format passed here must take a single
// double argument.
std::string Format(const char* format, double value) {
  char text[128];
  std::snprintf(text, sizeof(text), format, value);
  return text;
}

// Seconds become milliseconds with two decimals, e.g. 0.01234 gives "12.34 ms".
std::string Ms(double seconds) { return Format("%.2f ms", seconds * 1e3); }

// A share of 1 is 100 percent, e.g. 0.0004 gives "0.040 %". The doubled percent sign prints one
// literal percent.
std::string Percent(double share) { return Format("%.3f %%", share * 100); }

// Validity is checked first, so a figure from runs that did not all complete shows INVALID even
// when its number meets the aim.
std::string Verdict(bool met, bool valid) {
  if (!valid) return "INVALID";
  return met ? "met" : "MISSED";
}

// The 86-dash rule sits under the header. Micro-benchmark rows follow the scenario rows, prefixed
// "(f) ", with their measure in the second column and no aim or verdict.
void PrintTable(const std::vector<Row>& rows, const std::vector<MicroRow>& micro) {
  std::printf("%-52s %-14s %-10s %s\n", "figure", "measured", "aim", "verdict");
  std::printf("%s\n", std::string(86, '-').c_str());
  for (const Row& row : rows) {
    std::printf("%-52s %-14s %-10s %s\n", row.figure.c_str(), row.measured.c_str(),
                row.aim.c_str(), row.verdict.c_str());
    if (!row.detail.empty()) std::printf("    %s\n", row.detail.c_str());
  }
  for (const MicroRow& row : micro) {
    std::printf("%-52s %s\n", ("(f) " + row.name).c_str(), row.measure.c_str());
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  bool withReal = true;
  std::string workFolder = QUILLON_BENCH_WORK;
  // argv[0] stays first so RunMicroBenchmarks gets an argc/argv pair in the usual layout. Every
  // argument except --no-real is passed on in its original order.
  std::vector<char*> benchmarkArgs = {argv[0]};
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--no-real") == 0) {
      withReal = false;
    } else {
      benchmarkArgs.push_back(argv[i]);
    }
  }
  std::vector<Row> rows;
  // The stand-in X11 servers listen in a /tmp/.X11-unix of the benchmark's own where possible.
  UsePrivateX11SocketFolder();

  // 40 quick-mode launches. The ratio is the launcher's wall time over a floor built from the cost
  // of its shell commands and of the programs it runs.
  const OverheadFigure overhead = MeasureLaunchOverhead(40);
  // Met when the median ratio is at most 1.30. The detail spells out the floor: the number of
  // commands times the cost of one bare system(":"), plus the programs' own run time, next to the
  // CPU per run.
  rows.push_back({"(a) launch overhead, quick mode: wall / floor", Format("%.2f", overhead.ratio),
                  "<= 1.30", Verdict(overhead.ratio <= 1.3, overhead.allRan),
                  "Valnor " + Ms(overhead.wallSeconds) + " vs floor " +
                      Ms(overhead.floorSeconds) + " (median of " +
                      std::to_string(overhead.runs) + " runs): " +
                      Format("%.0f", overhead.commands) + " shell commands (" +
                      Format("%.0f", overhead.pidofCalls) + " pidof) x " +
                      Ms(overhead.systemSeconds) + " per system(\":\") + " +
                      Ms(overhead.programSeconds) + " programs' own run; CPU " +
                      Ms(overhead.cpuSeconds) + " per run"});
  // Reports only. replayRatio compares the launcher's wall time with the same command texts run
  // straight through system(), so it isolates what the launcher process itself adds.
  rows.push_back({"(a) the same against its commands replayed", Format("%.2f", overhead.replayRatio),
                  "-", "-",
                  "the run's own command texts through system() take " +
                      Ms(overhead.replaySeconds) + "; the launcher process alone starts and ends in " +
                      Ms(overhead.startSeconds)});

  // The wait for a slow X11 server, with the instant pidof stand-in and with one that costs
  // about 10 ms of processor time a call, as a real pidof can.
  for (double pidofCost : {0.0, 0.010}) {
    // Five runs in which the X11 server comes up after about 3 seconds, done once with pidof
    // costing nothing and once with it costing 0.010 s of CPU per call.
    const X11WaitFigure x11 = MeasureX11Wait(5, 3.0, pidofCost);
    // The suffix keeps the two passes' rows apart in the table.
    const std::string which = pidofCost > 0 ? ", pidof 10 ms" : ", instant pidof";
    // Met when the median extra CPU share is at most 0.02. For example, 0.015 prints "1.500 %" and
    // is met.
    rows.push_back({"(b) CPU while waiting for a slow X11 server" + which, Percent(x11.cpuShare),
                    "<= 2 %", Verdict(x11.cpuShare <= 0.02, x11.allRan),
                    "extra CPU over an instant-server run / wait of " +
                        Format("%.2f s", x11.waitSeconds) + ", " + Format("%.0f", x11.retakes) +
                        " pidof runs of " + Ms(x11.pidofCpu) + " CPU each, median of " +
                        std::to_string(x11.runs)});
    // The latency aim applies only with the instant pidof; with the costly pidof, aim and verdict
    // are "-". The verdict uses the worst run rather than the median, so one slow detection is
    // enough to miss.
    rows.push_back({"(b) new X11 server seen after it came up" + which, Ms(x11.seenSeconds),
                    pidofCost > 0 ? "-" : "<= 100 ms",
                    pidofCost > 0 ? "-" : Verdict(x11.seenWorst <= 0.1, x11.allRan),
                    "worst " + Ms(x11.seenWorst) +
                        "; the server's socket listening to the engine's start"});
  }

  // Three runs, each with a Wine server that lives about 10 seconds.
  const WineWaitFigure wine = MeasureWineWait(3, 10.0);
  // An aim of 0.1 % is a share of 0.001. The verdict judges only the in-process MonitorWineserver
  // share, while the whole-run share appears in the detail alone.
  rows.push_back({"(c) CPU while waiting for the Wine server", Percent(wine.waitCpuShare),
                  "<= 0.1 %", Verdict(wine.waitCpuShare <= 0.001, wine.allRan),
                  "MonitorWineserver in process over a 10 s wait; whole runs: " +
                      Percent(wine.cpuShare) + " (extra CPU of a " +
                      Format("%.1f s", wine.lifeSeconds) +
                      " Wine server over a 1 s one per extra second, within run-to-run noise)"});
  // The measured column shows the median shutdown time, but the verdict checks the worst run
  // against 1.1 s.
  rows.push_back({"(d) shutdown latency, background mode", Format("%.3f s", wine.shutdownSeconds),
                  "<= 1.1 s", Verdict(wine.shutdownWorst <= 1.1, wine.allRan),
                  "worst " + Format("%.3f s", wine.shutdownWorst) +
                      "; Wine server's end to \"Not Running\" and the X11 server gone"});

  // Row (e) appears in every case: skipped for --no-real, skipped with the measurement's own
  // reason, or measured.
  if (withReal) {
    const RealRunFigure real = MeasureRealRun(3, workFolder);
    if (!real.skipped.empty()) {
      rows.push_back({"(e) real Wine + Xvfb: Valnor / by hand", "skipped", "<= 1.05", "-",
                      "skipped: " + real.skipped});
    } else {
      // The verdict is valid only when every run produced the sample's report (failedRuns is 0).
      rows.push_back({"(e) real Wine + Xvfb: Valnor / by hand", Format("%.3f", real.ratio),
                      "<= 1.05", Verdict(real.ratio <= 1.05, real.failedRuns == 0),
                      "Valnor " + Format("%.2f s", real.valnorSeconds) + " vs script " +
                          Format("%.2f s", real.byHandSeconds) + ", sample --seconds 1, " +
                          std::to_string(real.runs) + " pairs; runs without the sample's report: " +
                          std::to_string(real.failedRuns)});
    }
  } else {
    rows.push_back({"(e) real Wine + Xvfb: Valnor / by hand", "skipped", "<= 1.05", "-",
                    "skipped: --no-real"});
  }

  // Also gated by --no-real. MeasureFirstWindow builds its bundle from the seed prefix that the
  // real run leaves in workFolder, when that prefix is present, so it comes after (e).
  if (withReal) {
    const FirstWindowFigure window = MeasureFirstWindow(9, workFolder);
    if (!window.skipped.empty()) {
      rows.push_back({"(g) first window on a desktop: Valnor / wine by hand", "skipped", "<= 1.10", "-",
                      "skipped: " + window.skipped});
    } else {
      rows.push_back({"(g) first window on a desktop: Valnor / wine by hand", Format("%.3f", window.ratio),
                      "<= 1.10", Verdict(window.ratio <= 1.10, window.failedRuns == 0),
                      "Valnor " + Format("%.2f s", window.bundleSeconds) + " vs wine program.exe " +
                          Format("%.2f s", window.byHandSeconds) + " from the start to the window mapped, " +
                          std::to_string(window.runs) + " rounds; runs without a window: " +
                          std::to_string(window.failedRuns)});
      // Reports only. It compares the bundle against wine given the adapter's environment, so the
      // gap left over is the launcher and its X11 server.
      rows.push_back({"(g) the same, wine with the adapter's settings", Format("%.3f", window.sameEnvRatio), "-",
                      "-",
                      "wine program.exe with Mono, Gecko and winemenubuilder off and fixme lines off, as the "
                      "engine adapter runs it: " + Format("%.2f s", window.sameEnvSeconds) +
                          "; the rest is what the launcher and its X11 server add"});
    }
  } else {
    rows.push_back({"(g) first window on a desktop: Valnor / wine by hand", "skipped", "<= 1.10", "-",
                    "skipped: --no-real"});
  }
  // Runs even with --no-real. When skipped is set, tests stays empty, so only the skipped row is
  // added.
  const RelayFigure relay = MeasureRelayThroughput(workFolder);
  if (!relay.skipped.empty()) {
    rows.push_back({"(h) X11 relay: through QVX11Server / direct", "skipped", ">= 0.90", "-",
                    "skipped: " + relay.skipped});
  }
  // Drawing as Wine draws has an aim; bulk images through the socket are shown for what the
  // relay's extra copy costs.
  for (const RelayTest& test : relay.tests) {
    // A direct rate of 0 gives a ratio of 0 instead of dividing by zero. For example, 900/s
    // through the relay against 1000/s directly gives 0.900.
    const double ratio = test.directRate > 0 ? test.relayRate / test.directRate : 0;
    // Drawing tests have an aim of at least 0.90 and are INVALID when either rate is 0. Bulk image
    // tests only report.
    rows.push_back({"(h) X11 relay / direct: " + test.test, Format("%.3f", ratio), test.drawing ? ">= 0.90" : "-",
                    test.drawing ? Verdict(ratio >= 0.9, test.directRate > 0 && test.relayRate > 0) : "-",
                    "x11perf, the better of two runs: " + test.what + ", " + Format("%.0f", test.relayRate) +
                        "/s through the relay vs " + Format("%.0f", test.directRate) + "/s directly"});
  }

  // The micro benchmarks run after all scenario rows are gathered, with the passed-on flags. The
  // table is printed once, at the end.
  int benchmarkArgc = static_cast<int>(benchmarkArgs.size());
  const std::vector<MicroRow> micro = RunMicroBenchmarks(benchmarkArgc, benchmarkArgs.data());
  PrintTable(rows, micro);
  return 0;
}
