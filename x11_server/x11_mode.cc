/*
 * Turns the mode and screen settings into a decision. ChooseSetting ranks a non-empty environment
 * value over a non-empty Info.plist value over the fallback, and records where the value came
 * from; ModeName lower-cases a value and maps xvfb and xephyr to hidden and boxed. ChooseX11Mode
 * checks absolute paths first, then the mode names, and gives every failure one line built from
 * the own display's name, the reason phrase and WhereToChange. DescribeChoice renders a working
 * choice as the log line, and ChooseScreen falls back to the default screen with a warning.
 */
#include "x11_server/x11_mode.h"

#include <cstdlib>

#include "bundle/info_plist.h"

namespace {

// Returns text with ASCII capitals made small, so "Xvfb" and "Desktop" count.
std::string Lowered(const std::string& text) {
  // Only A to Z are changed, independent of the locale; nothing is trimmed, so " hidden" stays
  // unknown.
  std::string lowered = text;
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lowered;
}

// Returns the mode name the setting selects ("hidden" for "xvfb" and "boxed" for "xephyr").
std::string ModeName(const std::string& setting) {
  const std::string name = Lowered(setting);
  // For example, "Xvfb" lowers to "xvfb" and becomes "hidden"; an unknown "Fancy" comes back as
  // "fancy".
  if (name == "xvfb") return "hidden";
  if (name == "xephyr") return "boxed";
  return name;
}

// Returns ":N" for the display served, or "the bundle's display" before one is chosen (the
// checker asks before any start).
std::string OwnDisplayName(int ownDisplay) {
  // A negative number, such as the -1 the checker passes, gives the phrase; 57 gives ":57".
  return ownDisplay >= 0 ? ":" + std::to_string(ownDisplay) : "the bundle's display";
}

// Returns "mode VALUE" with " from SOURCE" unless the default holds.
std::string ModePhrase(const Setting& setting) {
  // The raw value is kept, so "Xvfb" reads "mode Xvfb" rather than showing its canonical name.
  std::string phrase = "mode " + setting.value;
  if (setting.source != "default") phrase += " from " + setting.source;
  return phrase;
}

// Returns where the user changes the mode, naming the one that set it.
std::string WhereToChange(const Setting& setting) {
  // Every failure line ends with this: an environment source points only to the variable, the
  // default to both places, and an Info.plist source only to its key.
  if (setting.source == kX11ModeVariable) return std::string("set ") + kX11ModeVariable;
  if (setting.source == "default") {
    return std::string("set ") + kX11ModeVariable + " or the Info.plist key \"" + kX11ModeKey + "\"";
  }
  return std::string("set the Info.plist key \"") + kX11ModeKey + "\"";
}

// Returns the ModeChoice that cannot work, with its failure line.
ModeChoice Failing(const ModeChoice& base, const std::string& failure) {
  // The copy keeps base's mode, program and reason, so the failing choice still carries them.
  ModeChoice choice = base;
  choice.works = false;
  choice.failure = failure;
  return choice;
}

}  // namespace

Setting ChooseSetting(const char* environmentValue, const std::string& plistValue,
                      const std::string& variable, const std::string& key,
                      const std::string& fallback) {
  // An empty variable counts as unset: with QUILLON_X11_MODE="" and the plist saying boxed, the
  // result is boxed from the plist key.
  if (environmentValue != nullptr && environmentValue[0] != '\0') {
    return {environmentValue, variable};
  }
  if (!plistValue.empty()) return {plistValue, "Info.plist key \"" + key + "\""};
  return {fallback, "default"};
}

Setting ReadSetting(const std::string& variable, const std::string& key,
                    const std::string& infoPlist, const std::string& fallback) {
  const char* environmentValue = std::getenv(variable.c_str());
  // The Info.plist is read only when the environment does not decide.
  const std::string plistValue =
      environmentValue != nullptr && environmentValue[0] != '\0'
          ? ""
          : GetFromInfoPlist(infoPlist, key, kStringKind);
  return ChooseSetting(environmentValue, plistValue, variable, key, fallback);
}

std::string CanonicalModeName(const std::string& setting) {
  // Paths keep their letter case; a relative path such as bin/Xvfb is no path and, since it
  // matches no name, gives "".
  if (IsProgramMode(setting)) return setting;
  const std::string name = ModeName(setting);
  if (name == "auto" || name == "desktop" || name == "boxed" || name == "hidden") return name;
  return "";
}

bool ModeNeedsDesktop(const std::string& setting) {
  const std::string name = ModeName(setting);
  // A path lowers to text that matches none of these, so program settings are never probed, and
  // neither is hidden.
  return name == "auto" || name == "desktop" || name == "boxed";
}

bool IsProgramMode(const std::string& value) { return !value.empty() && value[0] == '/'; }

ModeChoice ChooseX11Mode(const Setting& setting, const X11Findings& findings) {
  const std::string name = ModeName(setting.value);
  const std::string own = OwnDisplayName(findings.ownDisplay);
  ModeChoice choice;
  choice.reason = ModePhrase(setting);
  // The desktop phrase joins the reason only when the mode depends on the desktop, giving "mode
  // auto: :0 answers" but a plain "mode hidden".
  if (!findings.desktopFinding.empty() && ModeNeedsDesktop(setting.value)) {
    choice.reason += ": " + findings.desktopFinding;
  }
  const std::string fix = WhereToChange(setting);

  // Tested before the name, on the raw value, because a path never matches a mode name after
  // lowering.
  if (IsProgramMode(setting.value)) {
    choice.mode = X11Mode::kProgram;
    choice.program = setting.value;
    if (!findings.programExecutable) {
      return Failing(choice, own + " cannot start the X server " + setting.value +
                                 ": no executable file is there (" + choice.reason +
                                 "); install it there, or " + fix + " to auto");
    }
    choice.works = true;
    return choice;
  }
  if (name == "auto") {
    // Auto without an answering desktop becomes hidden, which the switch below still fails when
    // Xvfb is missing.
    choice.mode = findings.desktopAnswers ? X11Mode::kDesktop : X11Mode::kHidden;
  } else if (name == "desktop") {
    choice.mode = X11Mode::kDesktop;
  } else if (name == "boxed") {
    choice.mode = X11Mode::kBoxed;
  } else if (name == "hidden") {
    choice.mode = X11Mode::kHidden;
  } else {
    // An unknown name fails here, with the mode left at its default kHidden and no program.
    return Failing(choice, own + " cannot start: the mode \"" + setting.value + "\" (from " +
                               setting.source +
                               ") is none of auto, desktop, boxed, hidden or the absolute path of "
                               "an X server; " + fix + " to one of them");
  }

  switch (choice.mode) {
    case X11Mode::kDesktop:
      if (!findings.desktopAnswers) {
        return Failing(choice, own + " cannot serve the desktop: no desktop display answers (" +
                                   choice.reason + "); start it from a desktop session, or " +
                                   fix + " to auto or hidden");
      }
      break;
    case X11Mode::kBoxed:
      // The desktop is checked before Xephyr, so a machine with neither reports the missing
      // desktop.
      if (!findings.desktopAnswers) {
        return Failing(choice, own +
                                   " cannot open an Xephyr window: no desktop display answers (" +
                                   choice.reason + "); start it from a desktop session, or " +
                                   fix + " to auto or hidden");
      }
      if (findings.xephyr.empty()) {
        return Failing(choice, own + " cannot start Xephyr: it is not installed (" +
                                   choice.reason +
                                   "); install it (" + kXephyrInstallHint + "), or " +
                                   fix + " to desktop or hidden");
      }
      choice.program = findings.xephyr;
      break;
    case X11Mode::kHidden:
      if (findings.xvfb.empty()) {
        return Failing(choice, own + " cannot start Xvfb: it is not installed (" + choice.reason +
                                   "); install it (" + kXvfbInstallHint +
                                   "), or start from a desktop session, or " + fix + " to desktop");
      }
      choice.program = findings.xvfb;
      break;
    case X11Mode::kProgram:
      break;
  }
  choice.works = true;
  return choice;
}

std::string DescribeChoice(const ModeChoice& choice, const X11Findings& findings,
                           const ScreenSize& screen) {
  const std::string own = ":" + std::to_string(findings.ownDisplay);
  std::string what;
  switch (choice.mode) {
    case X11Mode::kDesktop:
      what = "the desktop display " + findings.desktopDisplay;
      break;
    case X11Mode::kBoxed:
      // Xephyr gets the size without the depth (1280x720), while Xvfb below gets the full
      // WIDTHxHEIGHTxDEPTH (1280x720x16).
      what = "a " + ScreenWithoutDepth(screen) + " Xephyr window on the desktop display " +
             findings.desktopDisplay;
      break;
    case X11Mode::kHidden:
      what = "a hidden " + ScreenWithDepth(screen) + " screen of Xvfb";
      break;
    case X11Mode::kProgram:
      what = "the X server " + choice.program;
      break;
  }
  return own + " serves " + what + " (" + choice.reason + ")";
}

ScreenSize ChooseScreen(const Setting& setting, std::string* warning) {
  // Cleared first, so a valid value reports "" even when *warning held an earlier line.
  warning->clear();
  const std::optional<ScreenSize> screen = ParseScreen(setting.value);
  if (screen) return *screen;
  *warning = "the screen \"" + setting.value + "\" (from " + setting.source +
             ") is no WIDTHxHEIGHTxDEPTH; " + kDefaultX11Screen + " is used";
  // The dereference relies on kDefaultX11Screen itself being a valid screen.
  return *ParseScreen(kDefaultX11Screen);
}
