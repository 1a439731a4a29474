/*
 * Carries out the steps of one QVX11Server run on a shared ServerRun: argument, settings, mode
 * choice, lock, display behind, listening, relay and cleanup. Each step logs its own failure and
 * returns false. EndRun undoes what the lock, inner server and listening steps took.
 */
#include "x11_server/server_run.h"

#include <sys/resource.h>

#include <csignal>
#include <cstring>

#include "platform/abstract_socket.h"
#include "platform/quit_signals.h"
#include "x11_server/display_address.h"
#include "x11_server/server_log.h"
#include "x11_server/x11_findings.h"
#include "x11_server/x11_setup.h"

namespace {

// Returns the name of a quit signal for the log.
std::string SignalName(int number) {
  switch (number) {
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    case SIGINT: return "SIGINT";
    case SIGQUIT: return "SIGQUIT";
    default: return "signal " + std::to_string(number);
  }
}

}  // namespace

void RaiseOpenFileLimit() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  // With a hard limit of 4096 the soft limit becomes 4096; with an unlimited hard limit it becomes
  // 65536; a soft limit already at that or above stays.
  rlim_t wanted = limit.rlim_max < kWantedOpenFiles ? limit.rlim_max : kWantedOpenFiles;
  if (wanted <= limit.rlim_cur) return;
  limit.rlim_cur = wanted;
  setrlimit(RLIMIT_NOFILE, &limit);
}

bool ReadDisplayArgument(int argc, char** argv, ServerRun* run) {
  if (argc == 2) {
    // A negative number means argv[1] names no local display; any count of arguments other than
    // one gets the same usage line.
    run->number = LocalDisplayNumber(argv[1]);
    if (run->number >= 0) {
      run->ownDisplay = argv[1];
      return true;
    }
  }
  LogLine("usage: QVX11Server :N (one argument, the display to serve, such as :57)");
  return false;
}

void ReadServerSettings(ServerRun* run) {
  run->mode = ReadSetting(kX11ModeVariable, kX11ModeKey, kWrapperInfoPlist, kDefaultX11Mode);
  run->screenSetting = ReadSetting(kX11ScreenVariable, kX11ScreenKey, kWrapperInfoPlist, kDefaultX11Screen);
  std::string warning;
  run->screen = ChooseScreen(run->screenSetting, &warning);
  if (!warning.empty()) LogLine(warning);
}

bool ChooseServerMode(ServerRun* run) {
  // FindX11Facts may also fill behind with the desktop's contact; desktop mode relays to it as
  // probed.
  run->findings = FindX11Facts(run->mode, run->number, &run->behind);
  run->choice = ChooseX11Mode(run->mode, run->findings);
  if (!run->choice.works) {
    LogLine(run->choice.failure);
    return false;
  }
  LogLine(DescribeChoice(run->choice, run->findings, run->screen));
  return true;
}

bool ClaimDisplayLock(ServerRun* run) {
  std::string why;
  if (TakeDisplayLock(run->number, &run->claim, &why)) return true;
  LogLine(run->ownDisplay + " cannot be served: " + why);
  return false;
}

bool PrepareDisplayBehind(ServerRun* run) {
  if (run->choice.mode == X11Mode::kDesktop) return true;
  std::string why;
  if (!StartInnerServer(run->choice.mode, run->choice.program, run->screen, run->number,
                        &run->inner, &why)) {
    LogLine(run->ownDisplay + " cannot be served: " + why);
    return false;
  }
  // For an inner server, clients go to its contact, replacing whatever the probe put in behind.
  run->behind = run->inner.contact;
  LogLine(run->inner.name + " is ready on the inner display " + run->behind.display +
          " (process " + std::to_string(run->inner.pid) + "), demanding its cookie, whose file is removed");
  return true;
}

bool ListenOnOwnDisplay(ServerRun* run) {
  std::string why;
  if (ListenOnDisplay(run->number, &run->claim, &why)) {
    LogLine(run->ownDisplay + " takes clients");
    return true;
  }
  LogLine(run->ownDisplay + " cannot be served: " + why);
  return false;
}

int RelayUntilEnd(ServerRun* run) {
  InnerServer* inner = &run->inner;
  // The relay calls this lambda to learn whether the inner server ended; it points into run, so
  // run must outlive RunRelay.
  const RelayOutcome outcome =
      RunRelay(run->claim.listeners, run->behind, run->limits, run->ownDisplay,
               [inner] { return InnerServerEnded(inner); });
  switch (outcome.end) {
    case RelayEnd::kQuitSignal:
      LogLine(run->ownDisplay + " ends on " + SignalName(QuitSignal()));
      return 0;
    case RelayEnd::kBackendEnded:
      LogLine(outcome.why + "; " + run->ownDisplay + " ends too");
      return 1;
    case RelayEnd::kFailed:
      LogLine(outcome.why);
      return 1;
  }
  // Reached only for a value outside the three ends, which counts as a failure.
  return 1;
}

int EndRun(ServerRun* run, int status) {
  // May follow any step, so inner and claim can hold only part of a full run.
  StopInnerServer(&run->inner);
  ReleaseDisplay(&run->claim);
  return status;
}
