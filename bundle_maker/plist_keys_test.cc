/*
 * Checks RemovePlistStringKeys on one text. It holds a string-valued key that goes, an unnamed key
 * that stays, and a duplicate key whose integer entry stays while its string entry goes. The
 * end-of-text cases are checked as well.
 */
#include "bundle_maker/plist_keys.h"

#include <gtest/gtest.h>

namespace {

TEST(RemovePlistStringKeys, TakesOutOnlyWholeStringEntriesOfTheKeys) {
  const std::string text =
      "<plist version=\"1.0\">\n<dict>\n"
      "\t<key>CFBundleShortVersionString</key>\n\t<string>1.2</string>\n"
      "\t<key>QVOEMCmdLine</key>\n\t<string>/a.exe</string>\n"
      "\t<key>CFBundleVersion</key>\n\t<integer>3</integer>\n"
      "\t<key>CFBundleVersion</key>\n\t<string>1.2.0.4</string>\n"
      "</dict>\n</plist>\n";
  EXPECT_EQ(RemovePlistStringKeys(text, {"CFBundleShortVersionString", "CFBundleVersion"}),
            "<plist version=\"1.0\">\n<dict>\n"
            "\t<key>QVOEMCmdLine</key>\n\t<string>/a.exe</string>\n"
            "\t<key>CFBundleVersion</key>\n\t<integer>3</integer>\n"
            "</dict>\n</plist>\n");
  // An empty key list gives the text back unchanged.
  EXPECT_EQ(RemovePlistStringKeys(text, {}), text);
  // No final line feed stays none; a key on the last line has no value line to take.
  EXPECT_EQ(RemovePlistStringKeys("a\n\t<key>K</key>", {"K"}), "a\n\t<key>K</key>");
  // Removing the first two lines leaves "z", still without a final line feed.
  EXPECT_EQ(RemovePlistStringKeys("\t<key>K</key>\n\t<string>v</string>\nz", {"K"}), "z");
}

}  // namespace
