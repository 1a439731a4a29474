/*
 * Checks ChooseModeHere against a temporary Info.plist that sets hidden, first with the mode
 * variable unset and then with the variable overriding the plist.
 */
#include "x11_server/x11_findings.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include "tests/fixture.h"
#include "tests/scoped_env.h"

namespace {

// The question the bundle checker asks: which mode would a run here take, and why.
TEST(ChooseModeHereTest, TellsTheModeARunWouldTakeFromTheSameSettings) {
  char pattern[] = "/tmp/quillon-findings.XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string plist = std::string(pattern) + "/Info.plist";
  WriteFile(plist, "<plist version=\"1.0\">\n<dict>\n\t<key>Quillon X11 Mode</key>\n\t<string>hidden</string>\n</dict>\n</plist>\n");
  ScopedEnv noDisplay("DISPLAY", "", true);
  ScopedEnv noMode("QUILLON_X11_MODE", "", true);
  X11Findings findings;
  ModeChoice choice = ChooseModeHere(plist, 57, &findings);
  EXPECT_EQ(choice.mode, X11Mode::kHidden);
  EXPECT_EQ(choice.reason, "mode hidden from Info.plist key \"Quillon X11 Mode\"");
  // Hidden needs only Xvfb, looked up on this machine's PATH, so whether it works follows that
  // lookup rather than a fixed answer.
  EXPECT_EQ(choice.works, !findings.xvfb.empty());
  {
    // The variable now wins over the plist key; desktop probes DISPLAY, which is unset, so the
    // probe's phrase ends the reason.
    ScopedEnv mode("QUILLON_X11_MODE", "desktop");
    choice = ChooseModeHere(plist, 57, &findings);
    EXPECT_FALSE(choice.works);
    EXPECT_EQ(choice.reason, "mode desktop from QUILLON_X11_MODE: DISPLAY is not set");
  }
  std::filesystem::remove_all(pattern);
}

}  // namespace
