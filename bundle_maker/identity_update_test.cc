/*
 * Tests BundleNameOf, then UpdateBundleIdentity on a test bundle made without identity keys. The
 * update runs three times: first with a program that has an icon and a version, then with a bare
 * program, and finally on an Info.plist with carriage returns, which must be refused. After each
 * successful run the file is parsed for the identity keys only. The launchers' five settings are
 * compared with those read before the first update.
 */
#include "bundle_maker/identity_update.h"

#include <gtest/gtest.h>

#include "bundle/info_plist.h"
#include "bundle/shell.h"
#include "bundle_maker/test_exe.h"
#include "checker/plist_parser.h"
#include "tests/fixture.h"

namespace {

const DefaultIcon kQuillon{QUILLON_DEFAULT_ICON_FOLDER "/Quillon.icns", QUILLON_DEFAULT_ICON_FOLDER "/Quillon.png"};

// Parses only the identity keys and maps each key to its text; an unreadable file fails the
// calling test without stopping it.
std::map<std::string, std::string> IdentityOf(const std::string& infoPlist) {
  const ParsedPlist parsed = ParsePlist(ReadFile(infoPlist), std::vector<std::string>(std::begin(kIdentityKeys), std::end(kIdentityKeys)));
  EXPECT_TRUE(parsed.readable);
  std::map<std::string, std::string> values;
  for (const auto& entry : parsed.entries) values[entry.first] = entry.second.text;
  return values;
}

// These five fields are the launchers' settings, which an identity update must leave exactly as
// they were.
bool SameConfig(const LaunchConfig& a, const LaunchConfig& b) {
  return a.cmdLine == b.cmdLine && a.workdir == b.workdir && a.cmdLineFlags == b.cmdLineFlags &&
         a.engineRequirement == b.engineRequirement && a.quickX11KillShutdown == b.quickX11KillShutdown;
}

TEST(BundleNameOf, IsTheFolderNameWithoutApp) {
  EXPECT_EQ(BundleNameOf("/A/My Game.app/Contents"), "My Game");
  // A trailing slash after Contents gives the same name, and a folder without ".app" keeps its
  // whole name.
  EXPECT_EQ(BundleNameOf("/A/My Game.app/Contents/"), "My Game");
  EXPECT_EQ(BundleNameOf("/A/Plain/Contents"), "Plain");
}

// A program with an icon and a version, then one without: the keys follow the program, the
// identifier stays, and the launchers' five settings read as before.
TEST(UpdateBundleIdentity, FollowsTheProgramAndKeepsTheRest) {
  const std::string missing = MissingForTestExe();
  if (!missing.empty()) GTEST_SKIP() << "skipped: " << missing;
  TestBundleOptions options;
  options.appFolder = "Tom & Jerry.app";
  options.withIdentity = false;  // a bundle made before bundles had an identity
  TestBundle bundle = MakeTestBundle(options);
  TestExeOptions full;
  full.iconSizes = {16, 32};
  full.productVersion = "3.2.1";
  const std::string withIcon = BuildTestExe(bundle.root, "full", full);
  const std::string bare = BuildTestExe(bundle.root, "bare", TestExeOptions());
  ASSERT_FALSE(withIcon.empty() || bare.empty());
  const LaunchConfig config = ReadLaunchConfig(bundle.paths.infoPlist);

  BundleIdentity identity;
  // The bundle had no identity keys, so this first update adds all six, and the icon file is named
  // after the bundle, not the program.
  ASSERT_EQ(UpdateBundleIdentity(bundle.paths, withIcon, kQuillon, bundle.root, &identity), "");
  std::map<std::string, std::string> keys = IdentityOf(bundle.paths.infoPlist);
  const std::string identifier = BundleIdentifierFor("Tom & Jerry");
  EXPECT_EQ(keys["CFBundleIdentifier"], identifier);
  EXPECT_EQ(keys["CFBundleDisplayName"], "Tom & Jerry");
  EXPECT_EQ(keys["CFBundleShortVersionString"], "3.2.1");
  EXPECT_EQ(keys["CFBundleVersion"], "3.2.1");
  EXPECT_EQ(keys["CFBundleInfoDictionaryVersion"], "6.0");
  EXPECT_EQ(keys["CFBundleIconFile"], "Tom & Jerry.icns");
  EXPECT_EQ(identity.iconSource, BundleIconSource::kProgram);
  // The PNG comes out at 32x32, the larger of the two sizes the test program's icon carries.
  EXPECT_EQ(SizeOf(bundle.contents + "/Resources/Tom & Jerry.png"), "32x32");
  EXPECT_TRUE(SameConfig(ReadLaunchConfig(bundle.paths.infoPlist), config));

  // The bare program has no version and no icon, so the versions fall back to 1.0 and 1, and the
  // icon file key names the default icon copied under the bundle's name.
  ASSERT_EQ(UpdateBundleIdentity(bundle.paths, bare, kQuillon, bundle.root, &identity), "");
  // Only what was set is told: the identifier and name stayed.
  std::vector<std::string> set;
  for (const PlistEntry& entry : identity.keys) set.push_back(entry.key);
  EXPECT_EQ(set, (std::vector<std::string>{"CFBundleShortVersionString", "CFBundleVersion",
                                           "CFBundleInfoDictionaryVersion", "CFBundleIconFile"}));
  keys = IdentityOf(bundle.paths.infoPlist);
  EXPECT_EQ(keys["CFBundleIdentifier"], identifier);
  EXPECT_EQ(keys["CFBundleShortVersionString"], "1.0");
  EXPECT_EQ(keys["CFBundleVersion"], "1");
  EXPECT_EQ(keys["CFBundleIconFile"], "Tom & Jerry.icns");
  EXPECT_EQ(identity.iconSource, BundleIconSource::kDefault);
  EXPECT_EQ(ReadFile(bundle.contents + "/Resources/Tom & Jerry.icns"), ReadFile(kQuillon.icns));
  EXPECT_TRUE(SameConfig(ReadLaunchConfig(bundle.paths.infoPlist), config));
  // The display name's ampersand is escaped, and the key and value sit on tab-indented lines of
  // their own, the layout the launchers' reader expects.
  EXPECT_NE(ReadFile(bundle.paths.infoPlist).find("\t<key>CFBundleDisplayName</key>\n\t<string>Tom &amp; Jerry</string>\n"),
            std::string::npos);

  // Windows line ends: refused, the file stays as it is.
  const std::string crlf = "<plist version=\"1.0\">\r\n<dict>\r\n</dict>\r\n</plist>\r\n";
  WriteFile(bundle.paths.infoPlist, crlf);
  EXPECT_NE(UpdateBundleIdentity(bundle.paths, withIcon, kQuillon, bundle.root, &identity).find("carriage returns"),
            std::string::npos);
  EXPECT_EQ(ReadFile(bundle.paths.infoPlist), crlf);
  RemoveTestBundle(bundle);
}

}  // namespace
