// Real Windows programs built in the test, and the project's sample program: their icon and
// version, read as the bundle maker reads them, and the icns file read back with icnsutils'
// icns2png.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <map>

#include "bundle/shell.h"
#include "bundle_maker/bundle_identity.h"
#include "bundle_maker/exe_icon.h"
#include "bundle_maker/exe_version.h"
#include "bundle_maker/test_exe.h"
#include "pe/test_pe.h"
#include "pe/windows_build.h"
#include "tests/fixture.h"
#include "tests/scoped_env.h"
#include "platform/programs.h"

namespace fs = std::filesystem;

namespace {

// Fixture for tests that build real Windows programs. It skips unless the test-program tools and
// the three icon tools are on PATH, and gives each test a fresh folder under /tmp that TearDown
// removes.
class RealExe : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string missing = MissingForTestExe();
    if (!missing.empty()) GTEST_SKIP() << "skipped: " << missing;
    for (const char* tool : {"icotool", "png2icns", "icns2png"}) {
      if (FindProgramOnPath(tool).empty()) GTEST_SKIP() << "skipped: " << tool << " is not installed";
    }
    // mkdtemp fills in the XXXXXX in place, so pattern then holds the path of the folder it
    // created.
    char pattern[] = "/tmp/quillon-exe-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
  }
  void TearDown() override {
    // The check covers a SetUp that skipped before folder was set.
    if (!folder.empty()) fs::remove_all(folder);
  }

  // Returns the images of the icns file as icns2png writes them out, by size.
  std::map<int, std::string> ReadIcns(const std::string& icns) {
    // The output folder is emptied first, so images from an earlier icns file are not counted.
    const std::string out = folder + "/icns-out";
    fs::remove_all(out);
    fs::create_directories(out);
    RunShellCommand("icns2png -x -o " + QuoteForShell(out) + " " + QuoteForShell(icns) + " > /dev/null 2>&1");
    std::map<int, std::string> images;
    for (const auto& entry : fs::directory_iterator(out)) {
      const std::string size = SizeOf(entry.path().string());
      // SizeOf gives text like "32x32", and atoi stops at the "x", so each image is filed under
      // its width.
      images[std::atoi(size.c_str())] = entry.path().string();
    }
    return images;
  }

  // Expects the PNG to show the test icon image of size: the marked quadrant and its background.
  void ExpectTestIconPixels(const std::string& png, int size) {
    EXPECT_EQ(SizeOf(png), std::to_string(size) + "x" + std::to_string(size)) << png;
    // The top-left pixel must hold the mark and the bottom-right pixel the background for that
    // size, so an image that is flipped or belongs to another size fails.
    EXPECT_EQ(PixelOf(png, 0, 0), kTestIconMark) << png;
    EXPECT_EQ(PixelOf(png, size - 1, size - 1), TestIconBackground(size)) << png;
  }

  std::string folder;
};

TEST_F(RealExe, IconAndVersionOfTheProgramsResources) {
  const struct {
    const char* name;
    TestExeOptions options;
    std::vector<int> icnsSizes;  // empty: no icon is written
    int pngSize;
    const char* why;             // the reason when no icon is written
    const char* shortVersion;    // "": no version
    const char* bundleVersion;
  } cases[] = {
      {"full", {{16, 24, 32, 48, 256}, true, "5.6.7 beta", "1.2.3.4", "1,2,3,4"}, {16, 32, 48, 256}, 256, "",
       "5.6.7", "5.6.7"},
      {"file-version", {{32, 16}, false, "", "2, 0, 1, 9", ""}, {16, 32}, 32, "", "2.0.1", "2.0.1.9"},
      {"fixed-version", {{48}, false, "", "", "3,1,0,0"}, {48}, 48, "", "3.1.0", "3.1.0.0"},
      {"bare", {{}, false, "", "", ""}, {}, 0, "the program has no icon", "", ""},
      {"odd-sizes", {{24, 64}, false, "", "", ""}, {}, 0, "none of the program's icon sizes fits an icns file", "", ""},
      {"zero-version", {{16}, false, "0.0.0.0", "0.0.0.0", "0,0,0,0"}, {16}, 16, "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string exe = BuildTestExe(folder, c.name, c.options);
    ASSERT_FALSE(exe.empty()) << "could not build the test program";
    const std::string icns = folder + "/" + c.name + ".icns", png = folder + "/" + c.name + ".png";
    std::string why;
    std::optional<WrittenIcon> written = WriteProgramIcon(exe, icns, png, folder, &why);
    // When no icon is written, neither file may be left behind, and the reason must begin with the
    // expected text; more may follow it.
    if (c.icnsSizes.empty()) {
      EXPECT_FALSE(written);
      EXPECT_EQ(why.find(c.why), 0u) << why;
      EXPECT_FALSE(fs::exists(icns));
      EXPECT_FALSE(fs::exists(png));
    } else {
      ASSERT_TRUE(written) << why;
      EXPECT_EQ(written->icnsSizes, c.icnsSizes);
      EXPECT_EQ(written->pngSize, c.pngSize);
      std::map<int, std::string> images = ReadIcns(icns);
      // The icns must hold exactly the expected sizes, and each image is checked by its own
      // pixels.
      ASSERT_EQ(images.size(), c.icnsSizes.size());
      for (int size : c.icnsSizes) ExpectTestIconPixels(images[size], size);
      ExpectTestIconPixels(png, c.pngSize);
    }
    std::string versionWhy;
    std::optional<BundleVersions> versions = ReadExeVersions(exe, &versionWhy);
    if (std::string(c.shortVersion).empty()) {
      EXPECT_FALSE(versions);
      // An all-zero version resource is told apart from a missing one only by its reason.
      EXPECT_EQ(versionWhy, std::string(c.name) == "zero-version" ? "the program's version resource names no version"
                                                                  : "the program has no version resource");
    } else {
      ASSERT_TRUE(versions);
      EXPECT_EQ(versions->shortVersion, c.shortVersion);
      EXPECT_EQ(versions->bundleVersion, c.bundleVersion);
    }
  }
}

// The main icon is the first group, as Explorer takes it, whatever later groups there are; a
// file that is no program gives no icon and no version, with the PE reader's reason.
TEST_F(RealExe, FirstIconGroupAndFilesThatAreNoPrograms) {
  TestExeOptions options;
  options.iconSizes = {32};
  // A second icon group is present but must not be chosen; the PNG's pixels show the 32-pixel
  // image of the first group.
  options.secondIconGroup = true;
  const std::string exe = BuildTestExe(folder, "two-groups", options);
  ASSERT_FALSE(exe.empty());
  std::string why;
  std::optional<WrittenIcon> written = WriteProgramIcon(exe, folder + "/a.icns", folder + "/a.png", folder, &why);
  ASSERT_TRUE(written) << why;
  ExpectTestIconPixels(folder + "/a.png", 32);

  const std::string text = folder + "/notes.exe";
  // A text file with an .exe name gives the PE reader's reason for the icon, and for the version
  // reads as a program without a version resource.
  RunShellCommand("echo not a program > " + QuoteForShell(text));
  EXPECT_FALSE(WriteProgramIcon(text, folder + "/b.icns", folder + "/b.png", folder, &why));
  EXPECT_EQ(why, "its icon could not be read (not a Windows program)");
  EXPECT_FALSE(ReadExeVersions(text, &why));
  EXPECT_EQ(why, "the program has no version resource");
  // A file that does not exist also gives no icon and leaves no icns file; its reason is not
  // checked here.
  EXPECT_FALSE(WriteProgramIcon(folder + "/missing.exe", folder + "/b.icns", folder + "/b.png", folder, &why));
  EXPECT_FALSE(fs::exists(folder + "/b.icns"));
}

// A program without an icon, or no program, gets the project's own icon; without that too,
// no icon file is there at all.
TEST_F(RealExe, TheDefaultIconStandsInForAMissingOne) {
  const std::string bare = BuildTestExe(folder, "bare", TestExeOptions());
  ASSERT_FALSE(bare.empty());
  const DefaultIcon quillon{QUILLON_DEFAULT_ICON_FOLDER "/Quillon.icns", QUILLON_DEFAULT_ICON_FOLDER "/Quillon.png"};
  const std::string icns = folder + "/b.icns", png = folder + "/b.png";
  // An empty exe means no program, and then the default icon comes with an empty note, as there is
  // nothing about a program to report.
  for (const std::string& exe : {bare, std::string()}) {
    std::string note;
    EXPECT_EQ(WriteBundleIcon(exe, quillon, icns, png, folder, &note), BundleIconSource::kDefault);
    EXPECT_EQ(note, exe.empty() ? "" : "the program has no icon");
    EXPECT_EQ(ReadFile(icns), ReadFile(quillon.icns));
    EXPECT_EQ(ReadFile(png), ReadFile(quillon.png));
  }
  std::string note;
  // A default icon that does not exist gives kNone, a note joining both reasons, and no icon files
  // at all.
  EXPECT_EQ(WriteBundleIcon(bare, {folder + "/none.icns", folder + "/none.png"}, icns, png, folder, &note),
            BundleIconSource::kNone);
  EXPECT_EQ(note, "the program has no icon; the default icon " + folder + "/none.icns could not be copied");
  EXPECT_FALSE(fs::exists(icns));
  EXPECT_FALSE(fs::exists(png));
}

// The identity a bundle maker writes: the icon files under the bundle's name and the keys that
// name them, for a program with an icon and version, one without, and no program.
TEST_F(RealExe, BundleIdentityNamesOnlyFilesThatAreThere) {
  TestExeOptions full;
  full.iconSizes = {16, 32};
  full.productVersion = "2.5";
  const std::string withIcon = BuildTestExe(folder, "full", full);
  const std::string bare = BuildTestExe(folder, "bare", TestExeOptions());
  ASSERT_FALSE(withIcon.empty() || bare.empty());
  const DefaultIcon quillon{QUILLON_DEFAULT_ICON_FOLDER "/Quillon.icns", QUILLON_DEFAULT_ICON_FOLDER "/Quillon.png"};
  // Every case writes into the same Contents folder, so the last case also shows that a kNone
  // identity leaves no icon file from an earlier case in place.
  const std::string contents = folder + "/My Game.app/Contents";
  const struct {
    std::string exe;
    DefaultIcon defaultIcon;
    BundleIconSource source;
    std::vector<std::string> keys;
    const char* note;
  } cases[] = {
      {withIcon, quillon, BundleIconSource::kProgram,
       {"CFBundleIdentifier", "CFBundleDisplayName", "CFBundleShortVersionString", "CFBundleVersion",
        "CFBundleInfoDictionaryVersion", "CFBundleIconFile"},
       ""},
      {bare, quillon, BundleIconSource::kDefault,
       {"CFBundleIdentifier", "CFBundleDisplayName", "CFBundleShortVersionString", "CFBundleVersion",
        "CFBundleInfoDictionaryVersion", "CFBundleIconFile"},
       "the program has no icon, so the bundle shows the project's own icon; the program has no version "
       "resource, so the bundle's version is 1.0"},
      {"", quillon, BundleIconSource::kDefault,
       {"CFBundleIdentifier", "CFBundleDisplayName", "CFBundleShortVersionString", "CFBundleVersion",
        "CFBundleInfoDictionaryVersion", "CFBundleIconFile"},
       ""},
      {"", {folder + "/none.icns", folder + "/none.png"}, BundleIconSource::kNone,
       {"CFBundleIdentifier", "CFBundleDisplayName", "CFBundleShortVersionString", "CFBundleVersion",
        "CFBundleInfoDictionaryVersion"},
       "the default icon "},
  };
  // Keys come in a fixed order, with CFBundleIconFile last and present only when an icon file was
  // written; the note is matched by its start.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.exe);
    const BundleIdentity identity = MakeBundleIdentity(contents, "My Game", c.exe, c.defaultIcon, folder);
    EXPECT_EQ(identity.iconSource, c.source);
    std::vector<std::string> keys;
    for (const PlistEntry& entry : identity.keys) keys.push_back(entry.key);
    EXPECT_EQ(keys, c.keys);
    EXPECT_EQ(identity.note.find(c.note), 0u) << identity.note;
    const bool withIconFile = c.source != BundleIconSource::kNone;
    EXPECT_EQ(fs::exists(contents + "/Resources/My Game.icns"), withIconFile);
    // desktopIcon names the bundle's PNG only when an icon was written, and is empty otherwise.
    EXPECT_EQ(identity.desktopIcon, withIconFile ? contents + "/Resources/My Game.png" : "");
  }
  // The installer identity has four entries, the last naming the default icon by its own file
  // name; that icon is copied into the Resources of the app bundle nested inside Contents.
  const std::vector<PlistEntry> installer = MakeInstallerIdentity(contents, "My Game", quillon, folder);
  ASSERT_EQ(installer.size(), 4u);
  EXPECT_EQ(installer[3].value, "Quillon.icns");
  EXPECT_EQ(ReadFile(contents + "/Brackenfold.app/Contents/Resources/Quillon.icns"), ReadFile(quillon.icns));
}

// Without icotool or png2icns on PATH the note says which package brings the missing tool; the
// version needs neither.
TEST_F(RealExe, AMissingToolIsNamedWithItsPackage) {
  TestExeOptions full;
  full.iconSizes = {16};
  full.productVersion = "2.0";
  const std::string exe = BuildTestExe(folder, "full", full);
  ASSERT_FALSE(exe.empty());
  const DefaultIcon quillon{QUILLON_DEFAULT_ICON_FOLDER "/Quillon.icns", QUILLON_DEFAULT_ICON_FOLDER "/Quillon.png"};
  const struct {
    const char* present;
    const char* missing;
    const char* package;
  } cases[] = {{"png2icns", "icotool", "icoutils"}, {"icotool", "png2icns", "icnsutils"}};
  // Each case puts a link to one tool alone in a folder and makes that folder the whole PATH, so
  // the other tool cannot be found.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.missing);
    const std::string bin = folder + "/bin-" + c.present;
    fs::create_directories(bin);
    fs::create_symlink(FindProgramOnPath(c.present), bin + "/" + c.present);
    BundleIdentity identity;
    {
      ScopedEnv path("PATH", bin);
      identity = MakeBundleIdentity(folder + "/T.app/Contents", "T", exe, quillon, folder);
    }
    EXPECT_EQ(identity.iconSource, BundleIconSource::kDefault);
    // The version is read with neither tool, so it is found even though the icon falls back to the
    // default.
    EXPECT_TRUE(identity.hasVersion);
    EXPECT_EQ(identity.note, std::string(c.missing) + " is missing, so the program's icon is not read (on Debian: "
                             "apt-get install " + c.package + "), so the bundle shows the project's own icon");
  }
}

// The icns file's largest image and a pixel or two of it, by its size.
void ExpectSameImage(const std::string& actual, const std::string& expected, int size) {
  EXPECT_EQ(SizeOf(actual), std::to_string(size) + "x" + std::to_string(size)) << actual;
  // Compares the two corners and the centre of the diagonal; for 256 these are pixels 0, 128 and
  // 255.
  for (int at : {0, size / 2, size - 1}) {
    EXPECT_EQ(PixelOf(actual, at, at), PixelOf(expected, at, at)) << actual << " at " << at;
  }
}

// The project's sample program keeps its icon (sample/sample.ico) and its version (1.4).
TEST_F(RealExe, TheSampleProgramGetsItsIconAndVersion) {
  const std::string sample = QUILLON_SAMPLE_EXE;
  // An empty path or a missing file means the sample program was not built, and the test is
  // skipped.
  if (sample.empty() || !fs::exists(sample)) GTEST_SKIP() << "skipped: the sample program was not built (no mingw-w64)";
  const DefaultIcon quillon{QUILLON_DEFAULT_ICON_FOLDER "/Quillon.icns", QUILLON_DEFAULT_ICON_FOLDER "/Quillon.png"};
  const std::string contents = folder + "/Sample.app/Contents";
  const BundleIdentity identity = MakeBundleIdentity(contents, "Sample", sample, quillon, folder);
  EXPECT_EQ(identity.iconSource, BundleIconSource::kProgram) << identity.note;
  EXPECT_EQ(identity.note, "");
  std::map<std::string, std::string> keys;
  for (const PlistEntry& entry : identity.keys) keys[entry.key] = entry.value;
  EXPECT_EQ(keys["CFBundleShortVersionString"], "1.4");
  EXPECT_EQ(keys["CFBundleVersion"], "1.4");
  const std::map<int, std::string> images = ReadIcns(contents + "/Resources/Sample.icns");
  std::vector<int> sizes;
  for (const auto& [size, png] : images) sizes.push_back(size);
  // The sizes come in the map's order, smallest first.
  EXPECT_EQ(sizes, (std::vector<int>{16, 32, 48, 256}));
  const std::string expected = folder + "/sample-256.png";
  // Extracts the image at index 4 of the sample icon; the comparisons below expect it to be 256
  // pixels square.
  RunShellCommand("icotool -x --index=4 -o " + QuoteForShell(expected) + " " + QuoteForShell(QUILLON_SAMPLE_ICON));
  // The largest icns image is the map's last entry.
  if (!images.empty()) ExpectSameImage(images.rbegin()->second, expected, 256);
  ExpectSameImage(contents + "/Resources/Sample.png", expected, 256);
}

// A program whose icon group and icon images are in different languages, as Delphi programs
// often have them (wrestool gives up on such files): its own icon, every image found by number.
TEST_F(RealExe, IconGroupAndImagesInDifferentLanguages) {
  const std::string missingTool = MissingForWindowsBuild(false, false);
  // Skips when the tools for a Windows build are missing.
  if (!missingTool.empty()) GTEST_SKIP() << "skipped: " << missingTool;
  WindowsBuild build;
  build.output = "dutch-images.exe";
  build.source = "int main(void) { return 0; }\n";
  // Dutch images (1043) under a US English group (1033), as Inno Setup's Compil32.exe has them.
  build.resources = WriteIconResources(folder, ThreeTestIconImages(), "0x13, 1", "9, 1");
  ASSERT_NE(build.resources, "");
  ASSERT_EQ(BuildWindowsFile(folder, build), "");
  std::string why;
  const std::optional<WrittenIcon> written =
      WriteProgramIcon(folder + "/" + build.output, folder + "/d.icns", folder + "/d.png", folder, &why);
  ASSERT_TRUE(written) << why;
  // All three images are found even though their language differs from the group's, and 256 is the
  // largest, so it is the PNG size.
  EXPECT_EQ(written->icnsSizes, (std::vector<int>{16, 32, 256}));
  EXPECT_EQ(written->pngSize, 256);
  std::map<int, std::string> icns = ReadIcns(folder + "/d.icns");
  // Each size is filled with a single colour of its own, so the corner pixels show which image
  // landed at which size.
  const std::map<int, std::string> colours = {{16, "#C03030"}, {32, "#30C030"}, {256, "#3030C0"}};
  for (const auto& [size, colour] : colours) {
    SCOPED_TRACE(size);
    EXPECT_EQ(SizeOf(icns[size]), std::to_string(size) + "x" + std::to_string(size));
    EXPECT_EQ(PixelOf(icns[size], 0, 0), colour);
    EXPECT_EQ(PixelOf(icns[size], size - 1, size - 1), colour);
  }
  // The PNG's centre has the colour of the 256-pixel image, so the largest image was used for it.
  EXPECT_EQ(PixelOf(folder + "/d.png", 128, 128), "#3030C0");
}

}  // namespace
