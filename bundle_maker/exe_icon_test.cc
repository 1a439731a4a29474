/*
 * Checks the icotool and png2icns command lines, and how icon images are parsed from a listing and
 * chosen one per size.
 */
#include "bundle_maker/exe_icon.h"

#include <gtest/gtest.h>

namespace {

TEST(IconCommands, QuoteEveryValue) {
  EXPECT_EQ(ComposeListIconImagesCommand("/w/i.ico", "/w/l"), "icotool -l \"/w/i.ico\" > \"/w/l\" 2>&1");
  EXPECT_EQ(ComposeExtractIconImageCommand("/w/i.ico", 3, "/w/16.png"),
            "icotool -x --index=3 -o \"/w/16.png\" \"/w/i.ico\" 2>/dev/null");
  // A backtick in a path comes out escaped with a backslash inside the double quotes.
  EXPECT_EQ(ComposeWriteIcnsCommand("/b/My `Game`.icns", {"/w/16.png", "/w/32.png"}),
            "png2icns \"/b/My \\`Game\\`.icns\" \"/w/16.png\" \"/w/32.png\" > /dev/null 2>&1");
}

TEST(ChooseImagePerSize, KeepsTheDeepestImageOfEachSquareSize) {
  const std::vector<IconImage> images = ParseIconImages(
      "--icon --index=1 --width=32 --height=32 --bit-depth=4 --palette-size=16\n"
      "--icon --index=2 --width=16 --height=16 --bit-depth=8 --palette-size=256\n"
      "--icon --index=3 --width=32 --height=32 --bit-depth=32 --palette-size=0\n"
      "--icon --index=4 --width=16 --height=16 --bit-depth=4 --palette-size=16\n"
      "--icon --index=5 --width=64 --height=32 --bit-depth=32 --palette-size=0\n"
      "--cursor --index=6 --width=48 --height=48 --bit-depth=32 --hotspot-x=1 --hotspot-y=1\n"
      "--icon --index=x --width=48 --height=48\n"
      "--icon --index=7 --width=256 --height=256 --bit-depth=32 --palette-size=0\n");
  // Of the eight lines, the cursor line lacks the "--icon " start, and index=x has no digits so
  // its index is -1; both are dropped, leaving six.
  ASSERT_EQ(images.size(), 6u);
  const std::vector<IconImage> chosen = ChooseImagePerSize(images);
  // Index 5 is 64 by 32 and is skipped. Size 32 keeps index 3 (32 bits over 4) and size 16 keeps
  // index 2 (8 over 4). With 256 added, they are sorted by width.
  ASSERT_EQ(chosen.size(), 3u);
  EXPECT_EQ(chosen[0].index, 2);
  EXPECT_EQ(chosen[1].index, 3);
  EXPECT_EQ(chosen[2].index, 7);
}

}  // namespace
