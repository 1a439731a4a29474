/*
 * Tests CheckIdentityData against Info.plist texts built from tab-indented key and string lines,
 * one table row per case. Each row lists phrases that must occur in the warnings in order, or none
 * when a single ok finding with the summary text is expected. Every case must leave the bundle
 * launchable, since identity gaps are only warnings. The last checks cover text no parser reads
 * and a bundle without Info.plist.
 */
#include "checker/identity_check.h"

#include <gtest/gtest.h>

#include "tests/fixture.h"

namespace {

// Returns Info.plist text with the entries (each a key line and a value line) in its dictionary.
std::string PlistWith(const std::string& entries) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" + entries +
         "</dict>\n</plist>\n";
}

std::string Entry(const std::string& key, const std::string& value) {
  return "\t<key>" + key + "</key>\n\t<string>" + value + "</string>\n";
}

// Holds every identity key but CFBundleIconFile, so rows add their own icon entry.
const std::string kComplete = Entry("CFBundleIdentifier", "org.quillon.wrapper.My-Game-1a2b3c4d") +
                              Entry("CFBundleDisplayName", "My Game") +
                              Entry("CFBundleShortVersionString", "1.2.3") +
                              Entry("CFBundleVersion", "1.2.3.4") +
                              Entry("CFBundleInfoDictionaryVersion", "6.0");

TEST_F(BundleTest, IdentityGapsAreWarningsThatNameWhatGoesAmiss) {
  // The icon file exists for every case, so the icon rows differ only in the name written into the
  // plist.
  WriteFile(bundle.contents + "/Resources/My Game.icns", "icns");
  const struct {
    const char* name;
    std::string entries;
    std::vector<std::string> warnings;  // a phrase of each warning, in order; none: one ok finding
  } cases[] = {
      {"complete", kComplete + Entry("CFBundleIconFile", "My Game.icns"), {}},
      {"icon without extension", kComplete + Entry("CFBundleIconFile", "My Game"), {}},
      {"nothing",
       "",
       {"CFBundleIdentifier is missing, so macOS keys the bundle's preferences",
        "CFBundleDisplayName is missing", "CFBundleShortVersionString is missing, so Finder shows no version",
        "CFBundleVersion is missing", "CFBundleInfoDictionaryVersion is missing",
        "CFBundleIconFile is missing, so Finder and the desktop menu show a generic icon"}},
      {"missing icon file",
       kComplete + Entry("CFBundleIconFile", "Other.icns"),
       {"CFBundleIconFile names \"Resources/Other.icns\", which is no readable file"}},
      {"icon outside Resources",
       kComplete + Entry("CFBundleIconFile", "../Resources/My Game.icns"),
       {"CFBundleIconFile names \"Resources/../Resources/My Game.icns\", which is no readable file"}},
      {"odd identifier and a number for a version",
       Entry("CFBundleIdentifier", "My Game") + Entry("CFBundleDisplayName", "My Game") +
           "\t<key>CFBundleShortVersionString</key>\n\t<integer>3</integer>\n" +
           Entry("CFBundleVersion", "3") + Entry("CFBundleInfoDictionaryVersion", "6.0") +
           Entry("CFBundleIconFile", "My Game.icns"),
       {"CFBundleShortVersionString is no text or empty", "CFBundleIdentifier \"My Game\" is not a reverse-DNS name"}},
  };
  for (const auto& c : cases) {
    // SCOPED_TRACE names the row in any failure message raised inside the loop.
    SCOPED_TRACE(c.name);
    const std::vector<Finding> findings = CheckIdentityData(bundle.contents, PlistWith(c.entries));
    EXPECT_TRUE(CanLaunch(findings));
    // The no-extension row also lands here, because "My Game" becomes Resources/My Game.icns and
    // matches the written file.
    if (c.warnings.empty()) {
      ASSERT_EQ(findings.size(), 1u);
      EXPECT_EQ(findings[0].severity, Severity::kOk);
      EXPECT_EQ(findings[0].text,
                "identifier \"org.quillon.wrapper.My-Game-1a2b3c4d\", name \"My Game\", version \"1.2.3\" "
                "(1.2.3.4), icon \"Resources/My Game.icns\"");
      continue;
    }
    // Equal counts with a phrase match per index check that each expected warning appears and that
    // the warnings come in the code's order: per-key warnings first, then the identifier check.
    ASSERT_EQ(findings.size(), c.warnings.size());
    for (std::size_t i = 0; i < findings.size(); ++i) {
      EXPECT_EQ(findings[i].severity, Severity::kWarning);
      EXPECT_EQ(findings[i].area, "identity");
      // Streaming the text shows the whole warning when the phrase is absent.
      EXPECT_NE(findings[i].text.find(c.warnings[i]), std::string::npos) << findings[i].text;
      EXPECT_FALSE(findings[i].advice.empty());
    }
  }
  // What no parser can read is the Info.plist check's to report.
  EXPECT_TRUE(CheckIdentityData(bundle.contents, "<plist><dict>").empty());
  // A Contents folder with no Info.plist gives no findings, because CheckIdentity returns early
  // when the file cannot be read.
  EXPECT_TRUE(CheckIdentity(bundle.root + "/nowhere").empty());
}

}  // namespace
