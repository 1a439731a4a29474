/*
 * Checks that bundle identifiers keep plain names and mark changed ones with a stable hash. Also
 * checks that the wrapper and installer key lists come out with their fixed order and values.
 */
#include "bundle_maker/identity.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(BundleIdentifierFor, KeepsPlainNamesAndMarksChangedOnesWithTheirHash) {
  EXPECT_EQ(BundleIdentifierFor("Quillon-Sample2"), "org.quillon.wrapper.Quillon-Sample2");
  const struct {
    const char* name;
    const char* part;  // what stands before the hash
  } changed[] = {
      {"My Game", "My-Game-"},
      {"My.Game", "My-Game-"},
      {"Caf\xC3\xA9", "Caf---"},
      {"a/b\"c$d`e\\f&g<h>i", "a-b-c-d-e-f-g-h-i-"},
      {"", "-"},
  };
  std::set<std::string> seen;
  for (const auto& c : changed) {
    const std::string id = BundleIdentifierFor(c.name);
    const std::string start = std::string(kBundleIdentifierPrefix) + c.part;
    ASSERT_EQ(id.compare(0, start.size(), start), 0) << id;
    // The hash adds exactly eight characters after the part, whose trailing "-" is the separator.
    ASSERT_EQ(id.size(), start.size() + 8) << id;
    // Identifiers may hold only letters, digits, dots and dashes, whatever bytes the name held.
    EXPECT_EQ(id.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789.-"),
              std::string::npos)
        << id;
    EXPECT_EQ(BundleIdentifierFor(c.name), id) << "the same name gives the same identifier";
    seen.insert(id);
  }
  // "My Game" and "My.Game" share a cleaned part but not an identifier; nor does "My-Game".
  EXPECT_EQ(seen.size(), 5u);
  // "My-Game" needs no change, so it gets no hash and cannot equal the identifier of "My Game".
  EXPECT_EQ(seen.count(BundleIdentifierFor("My-Game")), 0u);
}

TEST(IdentityKeys, ListTheWrapperAndInstallerKeys) {
  const std::vector<PlistEntry> keys = WrapperIdentityKeys("My Game", BundleVersions{"1.2.3", "1.2.3.4"}, "My Game.icns");
  ASSERT_EQ(keys.size(), 6u);
  const std::string id = BundleIdentifierFor("My Game");
  const std::pair<const char*, std::string> expected[] = {
      {"CFBundleIdentifier", id},        {"CFBundleDisplayName", "My Game"},
      {"CFBundleShortVersionString", "1.2.3"}, {"CFBundleVersion", "1.2.3.4"},
      {"CFBundleInfoDictionaryVersion", "6.0"}, {"CFBundleIconFile", "My Game.icns"}};
  for (std::size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(keys[i].key, expected[i].first);
    EXPECT_EQ(keys[i].value, expected[i].second);
  }
  // Without a version: macOS's first version, 1.0 (1).
  const std::vector<PlistEntry> versionless = WrapperIdentityKeys("My Game", std::nullopt, "Quillon.icns");
  ASSERT_EQ(versionless.size(), 6u);
  EXPECT_EQ(versionless[2].value, "1.0");
  EXPECT_EQ(versionless[3].value, "1");
  // The installer list has four keys and no versions; its identifier is the wrapper's with
  // ".brackenfold" added.
  const std::vector<PlistEntry> installer = InstallerIdentityKeys("My Game", "Quillon.icns");
  ASSERT_EQ(installer.size(), 4u);
  EXPECT_EQ(installer[0].value, id + ".brackenfold");
  EXPECT_EQ(installer[1].value, "Install into My Game");
}

}  // namespace
