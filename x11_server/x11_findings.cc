/*
 * Gathers the machine facts that ChooseX11Mode weighs, and runs that choice from the same settings
 * QVX11Server reads, so the checker's answer matches a real start.
 */
#include "x11_server/x11_findings.h"

#include <cstdlib>

#include "platform/programs.h"

X11Findings FindX11Facts(const Setting& setting, int ownDisplay, DisplayContact* desktop) {
  X11Findings findings;
  findings.ownDisplay = ownDisplay;
  const char* display = std::getenv("DISPLAY");
  if (display != nullptr) findings.desktopDisplay = display;
  // Hidden and program settings skip the probe, so they never wait up to kDesktopProbeSeconds, and
  // desktopFinding stays empty, which keeps the reason free of a desktop phrase.
  if (ModeNeedsDesktop(setting.value)) {
    const DesktopProbe probe = ProbeDesktop(display, ownDisplay, kDesktopProbeSeconds, desktop);
    findings.desktopAnswers = probe.answers;
    findings.desktopFinding = probe.finding;
  }
  findings.xvfb = FindProgramOnPath("Xvfb");
  findings.xephyr = FindProgramOnPath("Xephyr");
  findings.programExecutable = IsProgramMode(setting.value) && IsExecutableFile(setting.value);
  return findings;
}

ModeChoice ChooseModeHere(const std::string& infoPlist, int ownDisplay, X11Findings* findings) {
  const Setting setting = ReadSetting(kX11ModeVariable, kX11ModeKey, infoPlist, kDefaultX11Mode);
  DisplayContact desktop;
  *findings = FindX11Facts(setting, ownDisplay, &desktop);
  return ChooseX11Mode(setting, *findings);
}
