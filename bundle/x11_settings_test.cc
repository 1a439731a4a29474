/*
 * Checks that ParseX11Mode and X11ModeText turn each accepted mode text into a mode and back, and
 * that IsX11Screen accepts only well-formed screen texts.
 */
#include "bundle/x11_settings.h"

#include <gtest/gtest.h>

namespace {

TEST(X11SettingsTest, ParsesEveryModeNameAndItsOlderNames) {
  struct Case {
    const char* text;
    X11Mode mode;
    const char* written;  // what X11ModeText gives back
  };
  // Empty text reads as auto, and xephyr and xvfb are written back as boxed and hidden. Absolute
  // paths are kept exactly, spaces included. A change of case, a relative path or padding gives
  // kUnknown with empty text.
  const Case cases[] = {
      {"", X11Mode::kAuto, "auto"},
      {"auto", X11Mode::kAuto, "auto"},
      {"desktop", X11Mode::kDesktop, "desktop"},
      {"boxed", X11Mode::kBoxed, "boxed"},
      {"xephyr", X11Mode::kBoxed, "boxed"},
      {"hidden", X11Mode::kHidden, "hidden"},
      {"xvfb", X11Mode::kHidden, "hidden"},
      {"/usr/bin/Xvfb", X11Mode::kServerPath, "/usr/bin/Xvfb"},
      {"/opt/X server/Xnest", X11Mode::kServerPath, "/opt/X server/Xnest"},
      {"Auto", X11Mode::kUnknown, ""},
      {"Xvfb", X11Mode::kUnknown, ""},
      {"bin/Xvfb", X11Mode::kUnknown, ""},
      {" hidden", X11Mode::kUnknown, ""},
      {"hidden ", X11Mode::kUnknown, ""},
  };
  for (const Case& c : cases) {
    const X11ModeSetting setting = ParseX11Mode(c.text);
    EXPECT_EQ(setting.mode, c.mode) << c.text;
    EXPECT_EQ(X11ModeText(setting), c.written) << c.text;
  }
}

TEST(X11SettingsTest, TellsScreensFromOtherText) {
  struct Case {
    const char* text;
    bool screen;
  };
  // A screen is WIDTHxHEIGHTxDEPTH with a lowercase x. These cases allow widths from 1 to 32767
  // and depths 8, 16, 24 and 30 but not 32, and reject leading zeros, signs, spaces and extra
  // parts.
  const Case cases[] = {
      {"1920x1080x24", true}, {"640x480x8", true},     {"1x1x16", true},
      {"32767x32767x30", true}, {"1920x1080", false},  {"1920x1080x32", false},
      {"01920x1080x24", false}, {"1920X1080X24", false}, {"-1x5x24", false},
      {"32768x1x24", false},    {"0x1080x24", false},  {"1920x1080x24x", false},
      {"", false},              {"x x ", false},        {"1920 x1080x24", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsX11Screen(c.text), c.screen) << c.text;
}

}  // namespace
