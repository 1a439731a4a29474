// The new bundle's Info.plist files: the launchers' reader reads back what the maker wrote.
#include "tools/bundle_assembly.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>

#include "bundle/info_plist.h"

namespace {

LaunchConfig ReadBack(const std::string& text) {
  char path[] = "/tmp/quillon-tool-plist.XXXXXX";
  const int fd = mkstemp(path);
  close(fd);
  EXPECT_TRUE(WriteWholeFile(path, text));
  const LaunchConfig config = ReadLaunchConfig(path);
  std::remove(path);
  return config;
}

TEST(BundleAssembly, WrapperInfoPlistWithAProgram) {
  MakeOptions o;
  o.program = "/x/a.exe";
  o.name = "A & B";
  o.installDir = "/Games/A";
  o.workdir = "/Games/A/data";
  o.flags = "-x y";
  o.quick = false;
  o.engine = "Ambergate <8>";
  const std::string text = WrapperInfoPlistText(o);
  const LaunchConfig config = ReadBack(text);
  EXPECT_EQ(config.cmdLine, "/Games/A/a.exe");
  EXPECT_EQ(config.workdir, "/Games/A/data");
  EXPECT_EQ(config.cmdLineFlags, "-x y");
  EXPECT_EQ(config.engineRequirement, "Ambergate &lt;8&gt;");
  EXPECT_EQ(config.quickX11KillShutdown, "false");
  EXPECT_NE(text.find("\t<key>CFBundleName</key>\n\t<string>A &amp; B</string>\n"), std::string::npos);
  EXPECT_NE(text.find("\t<key>CFBundleExecutable</key>\n\t<string>Valnor</string>\n"), std::string::npos);
}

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

}  // namespace
