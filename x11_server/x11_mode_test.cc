/*
 * Table tests of the pure mode logic: setting precedence, canonical names, the choice and its
 * reason, the failure lines, the log line and screen parsing. Each table row runs through the
 * function under test and labels its expectations with the row's name or value, so a failing row
 * is identified in the output. Findings are built by hand on display :57, so no probe or PATH
 * lookup takes part.
 */
#include "x11_server/x11_mode.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Findings on display :57 with both programs installed.
X11Findings Findings(bool desktopAnswers, const std::string& finding) {
  // Both programs are present, so only the rows that clear them test a missing Xvfb or Xephyr;
  // programExecutable stays false unless a test sets it.
  X11Findings findings;
  findings.ownDisplay = 57;
  findings.desktopDisplay = ":0";
  findings.desktopAnswers = desktopAnswers;
  findings.desktopFinding = finding;
  findings.xvfb = "/usr/bin/Xvfb";
  findings.xephyr = "/usr/bin/Xephyr";
  return findings;
}

TEST(ModeSettingTest, TheEnvironmentWinsOverInfoPlistOverTheDefault) {
  // Each row pairs an environment value (nullptr for unset) and a plist value with the expected
  // setting; the "" rows show that an empty variable counts as unset, and the last two fall back
  // to auto with the source default.
  const struct {
    const char* environment;
    std::string plist;
    std::string value;
    std::string source;
  } cases[] = {
      {"hidden", "desktop", "hidden", "QUILLON_X11_MODE"},
      {nullptr, "desktop", "desktop", "Info.plist key \"Quillon X11 Mode\""},
      {"", "boxed", "boxed", "Info.plist key \"Quillon X11 Mode\""},
      {nullptr, "", "auto", "default"},
      {"", "", "auto", "default"},
  };
  for (const auto& c : cases) {
    const Setting setting = ChooseSetting(c.environment, c.plist, kX11ModeVariable, kX11ModeKey, kDefaultX11Mode);
    EXPECT_EQ(setting.value, c.value) << c.plist;
    EXPECT_EQ(setting.source, c.source) << c.plist;
  }
}

TEST(ModeSettingTest, EachNameHasOneCanonicalForm) {
  // Letter case is ignored and the old names map to the new ones, while a path keeps its case; a
  // leading space, a relative path, "" and an unknown word all give "".
  const struct {
    const char* setting;
    const char* name;
  } cases[] = {
      {"auto", "auto"},       {"Desktop", "desktop"}, {"boxed", "boxed"},
      {"xephyr", "boxed"},    {"HIDDEN", "hidden"},   {"Xvfb", "hidden"},
      {"/opt/X/Xdummy", "/opt/X/Xdummy"},              {"", ""},
      {"wayland", ""},        {" hidden", ""},        {"bin/Xvfb", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CanonicalModeName(c.setting), c.name) << c.setting;
}

// A refusing desktop makes auto take hidden with Xvfb and still work, and the refusal text stays
// in the reason.
TEST(ModeChoiceTest, EachSettingAndFindingGivesItsModeAndReason) {
  const Setting byDefault = {"auto", "default"};
  const Setting fromEnvironment = {"desktop", "QUILLON_X11_MODE"};
  // The reason keeps the setting's raw text, adds the source unless it is the default, and adds
  // the desktop phrase only when one was found and the mode needs the desktop.
  const struct {
    const char* what;
    Setting setting;
    X11Findings findings;
    bool works;
    X11Mode mode;
    std::string program;
    std::string reason;
  } cases[] = {
      {"auto with a desktop", byDefault, Findings(true, ":0 answers"), true, X11Mode::kDesktop, "",
       "mode auto: :0 answers"},
      {"auto without one", byDefault, Findings(false, "DISPLAY is not set"), true, X11Mode::kHidden,
       "/usr/bin/Xvfb", "mode auto: DISPLAY is not set"},
      {"auto with a refusing desktop", byDefault,
       Findings(false, ":0 refuses the connection: No protocol specified"), true, X11Mode::kHidden,
       "/usr/bin/Xvfb", "mode auto: :0 refuses the connection: No protocol specified"},
      {"desktop", fromEnvironment, Findings(true, ":0 answers"), true, X11Mode::kDesktop, "",
       "mode desktop from QUILLON_X11_MODE: :0 answers"},
      {"boxed", {"boxed", "Info.plist key \"Quillon X11 Mode\""}, Findings(true, ":0 answers"), true,
       X11Mode::kBoxed, "/usr/bin/Xephyr",
       "mode boxed from Info.plist key \"Quillon X11 Mode\": :0 answers"},
      {"the old name xephyr", {"xephyr", "default"}, Findings(true, ":0 answers"), true,
       X11Mode::kBoxed, "/usr/bin/Xephyr", "mode xephyr: :0 answers"},
      {"hidden", {"hidden", "QUILLON_X11_MODE"}, Findings(false, ""), true, X11Mode::kHidden,
       "/usr/bin/Xvfb", "mode hidden from QUILLON_X11_MODE"},
      {"the old name xvfb, any case", {"Xvfb", "default"}, Findings(false, ""), true,
       X11Mode::kHidden, "/usr/bin/Xvfb", "mode Xvfb"},
  };
  for (const auto& c : cases) {
    const ModeChoice choice = ChooseX11Mode(c.setting, c.findings);
    EXPECT_EQ(choice.works, c.works) << c.what << ": " << choice.failure;
    EXPECT_EQ(choice.mode, c.mode) << c.what;
    // program is "" for desktop mode, and Xvfb's or Xephyr's path for hidden and boxed.
    EXPECT_EQ(choice.program, c.program) << c.what;
    EXPECT_EQ(choice.reason, c.reason) << c.what;
  }
}

TEST(ModeChoiceTest, AProgramPathIsTakenWhenItCanRun) {
  // No desktop is needed for a program path; only programExecutable decides, and the failure
  // points at the variable because that was the source.
  X11Findings findings = Findings(false, "");
  findings.programExecutable = true;
  ModeChoice choice = ChooseX11Mode({"/opt/x/Xserver", "QUILLON_X11_MODE"}, findings);
  EXPECT_TRUE(choice.works);
  EXPECT_EQ(choice.mode, X11Mode::kProgram);
  EXPECT_EQ(choice.program, "/opt/x/Xserver");
  findings.programExecutable = false;
  choice = ChooseX11Mode({"/opt/x/Xserver", "QUILLON_X11_MODE"}, findings);
  EXPECT_FALSE(choice.works);
  EXPECT_EQ(choice.failure,
            ":57 cannot start the X server /opt/x/Xserver: no executable file is there (mode "
            "/opt/x/Xserver from QUILLON_X11_MODE); install it there, or set QUILLON_X11_MODE to auto");
}

TEST(ModeChoiceTest, AModeThatCannotWorkSaysWhatToDo) {
  // noPrograms has an answering desktop, so its boxed and hidden failures are about the missing
  // programs; noDesktop also clears desktopDisplay.
  X11Findings noPrograms = Findings(true, ":0 answers");
  noPrograms.xvfb.clear();
  noPrograms.xephyr.clear();
  X11Findings noDesktop = Findings(false, "DISPLAY is not set");
  noDesktop.desktopDisplay.clear();
  // Each source gives its own fix: the variable, the plist key, or both for the default;
  // "relative/Xvfb" fails as an unknown mode, not as a program path.
  const struct {
    Setting setting;
    X11Findings findings;
    std::string failure;
  } cases[] = {
      {{"desktop", "QUILLON_X11_MODE"}, noDesktop,
       ":57 cannot serve the desktop: no desktop display answers (mode desktop from "
       "QUILLON_X11_MODE: DISPLAY is not set); start it from a desktop session, or set "
       "QUILLON_X11_MODE to auto or hidden"},
      {{"boxed", "Info.plist key \"Quillon X11 Mode\""}, noDesktop,
       ":57 cannot open an Xephyr window: no desktop display answers (mode boxed from Info.plist "
       "key \"Quillon X11 Mode\": DISPLAY is not set); start it from a desktop session, or set "
       "the Info.plist key \"Quillon X11 Mode\" to auto or hidden"},
      {{"boxed", "QUILLON_X11_MODE"}, noPrograms,
       ":57 cannot start Xephyr: it is not installed (mode boxed from QUILLON_X11_MODE: :0 "
       "answers); install it (on Debian: apt-get install xserver-xephyr), or set "
       "QUILLON_X11_MODE to desktop or hidden"},
      {{"hidden", "default"}, noPrograms,
       ":57 cannot start Xvfb: it is not installed (mode hidden); install it (on Debian: apt-get "
       "install xvfb), or start from a desktop session, or set QUILLON_X11_MODE or the "
       "Info.plist key \"Quillon X11 Mode\" to desktop"},
      {{"fancy", "QUILLON_X11_MODE"}, noDesktop,
       ":57 cannot start: the mode \"fancy\" (from QUILLON_X11_MODE) is none of auto, desktop, "
       "boxed, hidden or the absolute path of an X server; set QUILLON_X11_MODE to one of them"},
      {{"relative/Xvfb", "Info.plist key \"Quillon X11 Mode\""}, noDesktop,
       ":57 cannot start: the mode \"relative/Xvfb\" (from Info.plist key \"Quillon X11 Mode\") "
       "is none of auto, desktop, boxed, hidden or the absolute path of an X server; set the "
       "Info.plist key \"Quillon X11 Mode\" to one of them"},
  };
  for (const auto& c : cases) {
    const ModeChoice choice = ChooseX11Mode(c.setting, c.findings);
    EXPECT_FALSE(choice.works) << c.setting.value;
    EXPECT_EQ(choice.failure, c.failure);
  }
  // Auto without a desktop and without Xvfb cannot work either.
  X11Findings bare = noDesktop;
  bare.xvfb.clear();
  EXPECT_FALSE(ChooseX11Mode({"auto", "default"}, bare).works);
}

TEST(ModeChoiceTest, TheLogLineTellsWhatIsServedAndWhy) {
  // The 16-bit depth shows only in the hidden line, and the boxed line has the size alone.
  const ScreenSize screen = *ParseScreen("1280x720x16");
  const X11Findings desktop = Findings(true, ":0 answers");
  EXPECT_EQ(DescribeChoice(ChooseX11Mode({"auto", "default"}, desktop), desktop, screen),
            ":57 serves the desktop display :0 (mode auto: :0 answers)");
  EXPECT_EQ(DescribeChoice(ChooseX11Mode({"boxed", "default"}, desktop), desktop, screen),
            ":57 serves a 1280x720 Xephyr window on the desktop display :0 (mode boxed: :0 answers)");
  const X11Findings none = Findings(false, "DISPLAY is not set");
  EXPECT_EQ(DescribeChoice(ChooseX11Mode({"auto", "default"}, none), none, screen),
            ":57 serves a hidden 1280x720x16 screen of Xvfb (mode auto: DISPLAY is not set)");
}

TEST(ScreenSettingTest, ValidScreensAreTakenAndOthersNamed) {
  // Accepted here: depths 16, 24 and 32, a missing depth taken as 24, and 16384 on a side;
  // refused: width 63, depth 12, a fourth part, a single number, empty or signed parts, and
  // 99999999.
  const struct {
    const char* text;
    bool valid;
    int width, height, depth;
  } cases[] = {
      {"1920x1080x24", true, 1920, 1080, 24}, {"800x600x16", true, 800, 600, 16},
      {"1024x768", true, 1024, 768, 24},      {"16384x16384x32", true, 16384, 16384, 32},
      {"63x600x24", false, 0, 0, 0},          {"800x600x12", false, 0, 0, 0},
      {"800x600x24x1", false, 0, 0, 0},       {"800", false, 0, 0, 0},
      {"x600x24", false, 0, 0, 0},            {"800x600x", false, 0, 0, 0},
      {"-800x600", false, 0, 0, 0},           {"", false, 0, 0, 0},
      {"99999999x1x24", false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    const std::optional<ScreenSize> screen = ParseScreen(c.text);
    EXPECT_EQ(screen.has_value(), c.valid) << c.text;
    // Invalid rows carry zeros that are never compared.
    if (!screen || !c.valid) continue;
    EXPECT_EQ(screen->width, c.width) << c.text;
    EXPECT_EQ(screen->height, c.height) << c.text;
    EXPECT_EQ(screen->depth, c.depth) << c.text;
  }
  std::string warning;
  // "big" is no screen, so the default 1920x1080x24 comes back with a warning naming the value and
  // its source.
  EXPECT_EQ(ScreenWithDepth(ChooseScreen({"big", "QUILLON_X11_SCREEN"}, &warning)), "1920x1080x24");
  EXPECT_EQ(warning, "the screen \"big\" (from QUILLON_X11_SCREEN) is no WIDTHxHEIGHTxDEPTH; "
                     "1920x1080x24 is used");
  // "800x600x8" parses, and the warning left by the previous call is cleared to "".
  EXPECT_EQ(ScreenWithoutDepth(ChooseScreen({"800x600x8", "default"}, &warning)), "800x600");
  EXPECT_EQ(warning, "");
}

}  // namespace
