// The new bundle's Info.plist files: the launchers' reader reads back what the maker wrote.
#include "tools/bundle_assembly.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>

#include "bundle/info_plist.h"
#include "bundle_maker/identity.h"
#include "checker/plist_parser.h"

namespace {

// Writes text to a fresh temporary file and reads it with the launchers' own reader, so tests
// check what a launcher would see rather than the raw text.
LaunchConfig ReadBack(const std::string& text) {
  char path[] = "/tmp/quillon-tool-plist.XXXXXX";
  // mkstemp fills in the XXXXXX in place and creates the file. The descriptor is closed at once
  // because WriteWholeFile reopens the path by name.
  const int fd = mkstemp(path);
  close(fd);
  EXPECT_TRUE(WriteWholeFile(path, text));
  const LaunchConfig config = ReadLaunchConfig(path);
  std::remove(path);
  return config;
}

// With a program set, the program keys are present, and the read-back command line is the
// program's file name placed below installDir.
TEST(BundleAssembly, WrapperInfoPlistWithAProgram) {
  MakeOptions o;
  o.program = "/x/a.exe";
  o.name = "A & B";
  o.installDir = "/Games/A";
  o.workdir = "/Games/A/data";
  o.flags = "-x y";
  o.quick = false;
  // The < and > in the engine stay as entities in the read-back value, because the launch reader
  // gives the text between the tags as written.
  o.engine = "Ambergate <8>";
  const std::string text = WrapperInfoPlistText(o);
  const LaunchConfig config = ReadBack(text);
  EXPECT_EQ(config.cmdLine, "/Games/A/a.exe");
  EXPECT_EQ(config.workdir, "/Games/A/data");
  EXPECT_EQ(config.cmdLineFlags, "-x y");
  EXPECT_EQ(config.engineRequirement, "Ambergate &lt;8&gt;");
  EXPECT_EQ(config.quickX11KillShutdown, "false");
  // The raw text is searched because the launch reader has no field for CFBundleName; the tab and
  // newline layout is the one PlistDocumentText writes.
  EXPECT_NE(text.find("\t<key>CFBundleName</key>\n\t<string>A &amp; B</string>\n"), std::string::npos);
  EXPECT_NE(text.find("\t<key>CFBundleExecutable</key>\n\t<string>Valnor</string>\n"), std::string::npos);
}

// With no program, none of the QVOEM keys appear, and engine and quick read back as MakeOptions'
// defaults, Ambergate and true.
TEST(BundleAssembly, WrapperInfoPlistWithoutAProgramHasNoProgramKeys) {
  MakeOptions o;
  o.name = "Empty";
  const std::string text = WrapperInfoPlistText(o);
  EXPECT_EQ(text.find("QVOEM"), std::string::npos);
  const LaunchConfig config = ReadBack(text);
  EXPECT_EQ(config.engineRequirement, "Ambergate");
  EXPECT_EQ(config.quickX11KillShutdown, "true");
  EXPECT_NE(BrackenfoldInfoPlistText().find("\t<key>CFBundleExecutable</key>\n\t<string>Brackenfold</string>\n"),
            std::string::npos);
}

// With the identity keys, a property-list parser reads the whole file (values with & < > as
// entities) and the launchers' reader still reads its five settings from their lines.
TEST(BundleAssembly, IdentityKeysKeepTheFileWholeAndTheSettingsReadable) {
  MakeOptions o;
  o.program = "/x/a.exe";
  o.name = "Tom & <Jerry>";
  o.installDir = "/Games/A";
  o.workdir = "/Games/A";
  o.flags = "-x";
  o.x11 = "xephyr";
  o.x11Screen = "1280x800x24";
  // The name's & and < must come out as entities in every identity value, or the full plist parse
  // below would fail.
  const std::vector<PlistEntry> identity = WrapperIdentityKeys(o.name, BundleVersions{"2.1.0", "2.1.0.7"}, o.name + ".icns");
  const std::string text = WrapperInfoPlistText(o, identity);
  std::vector<std::string> keys = {"CFBundleExecutable", "CFBundleName", "CFBundlePackageType", "QVOEMCmdLine",
                                   "QVOEMWorkdir", "QVOEMCmdLineFlags", "Quillon Engine Requirement",
                                   "Quick X11 Kill Shutdown", "Quillon X11 Mode", "Quillon X11 Screen"};
  // The parser is given every expected key, so the size check shows each of them was found.
  keys.insert(keys.end(), std::begin(kIdentityKeys), std::end(kIdentityKeys));
  const ParsedPlist parsed = ParsePlist(text, keys);
  ASSERT_TRUE(parsed.readable) << text;
  EXPECT_EQ(parsed.entries.size(), keys.size());
  for (const PlistEntry& entry : identity) {
    EXPECT_EQ(parsed.entries.at(entry.key).text, entry.value) << entry.key;
  }
  // Unlike the launch reader, this parser decodes entities, so the display name reads back exactly
  // as it was given.
  EXPECT_EQ(parsed.entries.at("CFBundleDisplayName").text, "Tom & <Jerry>");
  EXPECT_EQ(parsed.entries.at("QVOEMCmdLine").text, "/Games/A/a.exe");
  // The X11 server's settings, the older mode name written as the new one.
  EXPECT_EQ(parsed.entries.at("Quillon X11 Mode").text, "boxed");
  EXPECT_EQ(parsed.entries.at("Quillon X11 Screen").text, "1280x800x24");
  const LaunchConfig config = ReadBack(text);
  EXPECT_EQ(config.cmdLine, "/Games/A/a.exe");
  EXPECT_EQ(config.workdir, "/Games/A");
  EXPECT_EQ(config.cmdLineFlags, "-x");
  EXPECT_EQ(config.engineRequirement, "Ambergate");
  EXPECT_EQ(config.quickX11KillShutdown, "true");
  // The installer's identifier is the wrapper's identifier with ".brackenfold" appended, checked
  // against BundleIdentifierFor below.
  const std::string brackenfold = BrackenfoldInfoPlistText(InstallerIdentityKeys(o.name, "Quillon.icns"));
  const ParsedPlist installer = ParsePlist(brackenfold, {"CFBundleExecutable", "CFBundleIdentifier", "CFBundleIconFile"});
  ASSERT_TRUE(installer.readable) << brackenfold;
  EXPECT_EQ(installer.entries.at("CFBundleExecutable").text, "Brackenfold");
  EXPECT_EQ(installer.entries.at("CFBundleIdentifier").text, BundleIdentifierFor(o.name) + ".brackenfold");
  EXPECT_EQ(installer.entries.at("CFBundleIconFile").text, "Quillon.icns");
}

}  // namespace
