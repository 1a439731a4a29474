// The Info.plist line layout: what the writer writes, the reader reads back as written.
#include "bundle/plist_layout.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "bundle/info_plist.h"

namespace {

// Each kind, including an empty string, must give exactly its key and value lines, tabs and line
// feeds included, because the reader matches whole lines.
TEST(PlistLayout, LinesForEachKind) {
  const struct {
    PlistSetting setting;
    const char* text;
  } cases[] = {
      {{"QVOEMCmdLine", kStringKind, "/Program Files/A/a.exe"},
       "\t<key>QVOEMCmdLine</key>\n\t<string>/Program Files/A/a.exe</string>\n"},
      {{"QVOEMCmdLineFlags", kStringKind, ""}, "\t<key>QVOEMCmdLineFlags</key>\n\t<string></string>\n"},
      {{"Quick X11 Kill Shutdown", kBooleanKind, "false"}, "\t<key>Quick X11 Kill Shutdown</key>\n\t<false/>\n"},
      {{"Quick X11 Kill Shutdown", kBooleanKind, "true"}, "\t<key>Quick X11 Kill Shutdown</key>\n\t<true/>\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(PlistEntryText(c.setting), c.text) << c.setting.key;
}

// A round trip through a real file: each value written must come back from GetFromInfoPlist
// unchanged.
TEST(PlistLayout, TheReaderReadsTheDocumentBack) {
  const std::vector<PlistSetting> settings = {
      {kCmdLineKey, kStringKind, "/Program Files/A b/a.exe"},
      {kWorkdirKey, kStringKind, "/Program Files/A b"},
      {kEngineRequirementKey, kStringKind, EscapeForXml("Ambergate & <8>")},
      {kQuickX11KillShutdownKey, kBooleanKind, "false"}};
  // mkstemp fills in the X's and creates the file. Only the name is needed, so the descriptor is
  // closed at once.
  char path[] = "/tmp/quillon-plist-layout.XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  // The temporary stream flushes and closes at the end of this statement, before the reads below.
  std::ofstream(path) << PlistDocumentText(settings);
  for (const PlistSetting& setting : settings) {
    // The escaped requirement comes back still escaped, because stripping the tags decodes no
    // entities.
    EXPECT_EQ(GetFromInfoPlist(path, setting.key, setting.kind), setting.value) << setting.key;
  }
  std::remove(path);
}

TEST(PlistLayout, EscapeForXml) {
  EXPECT_EQ(EscapeForXml("A & B <c> d"), "A &amp; B &lt;c&gt; d");
  EXPECT_EQ(EscapeForXml("plain \"text\" 'here'"), "plain \"text\" 'here'");
}

}  // namespace
