/*
 * Tests the Wine loader checks. A table of machine and loader combinations is run through
 * CheckWineRunsMachine, and each verdict is compared with its exact problem and fix texts.
 * FindWineLoaders is tried on a temporary folder that holds one executable script and one script
 * that is not executable.
 */
#include "dependencies/wine_architecture.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>

#include "pe/pe_headers.h"
#include "pe/windows_build.h"

namespace {

TEST(CheckWineRunsMachine, SaysWhichArchitecturesTheLoadersRun) {
  // Each loader set gives folder, wine, wine64 and wineOnPath in field order. only32 uses another
  // folder, so its expected text shows that the folder is copied into the message.
  const WineLoaders both{"/usr/lib/wine", true, true, false};
  const WineLoaders only64{"/usr/lib/wine", false, true, false};
  const WineLoaders only32{"/opt/wine/bin", true, false, false};
  const WineLoaders none{"/usr/lib/wine", false, false, false};
  const WineLoaders onPath{"/usr/lib/wine", false, false, true};
  const struct {
    std::uint16_t machine;
    WineLoaders loaders;
    bool canRun;
    const char* problem;
    const char* fix;
  } cases[] = {
      {kMachineI386, both, true, "", ""},
      {kMachineX86_64, both, true, "", ""},
      {kMachineI386, only64, false, "this machine's Wine cannot run 32-bit programs (/usr/lib/wine/wine is missing)",
       "on Debian, as root: dpkg --add-architecture i386 && apt-get update && apt-get install wine32:i386"},
      {kMachineX86_64, only64, true, "", ""},
      {kMachineX86_64, only32, false, "this machine's Wine cannot run 64-bit programs (/opt/wine/bin/wine64 is missing)",
       "on Debian, as root: apt-get install wine64"},
      {kMachineArm64, both, false, "this machine's Wine cannot run arm64 programs",
       "use a 32-bit or 64-bit Intel build of the program, if it has one"},
      {0x0200, both, false, "this machine's Wine cannot run IA-64 programs",
       "use a 32-bit or 64-bit Intel build of the program, if it has one"},
      {kMachineI386, none, false, "Wine is not installed", "on Debian: apt-get install wine wine64"},
      {kMachineI386, onPath, true, "", ""},
  };
  for (const auto& c : cases) {
    // The trace names the machine and the folder, so a failing row can be found among the cases.
    SCOPED_TRACE(MachineNameOf(c.machine) + " with " + c.loaders.folder);
    const ArchitectureCheck check = CheckWineRunsMachine(c.machine, c.loaders);
    EXPECT_EQ(check.canRun, c.canRun);
    EXPECT_EQ(check.problem, c.problem);
    EXPECT_EQ(check.fix, c.fix);
  }
}

// Only executable files count as loaders.
TEST(FindWineLoaders, LooksForExecutableLoaders) {
  // mkdtemp replaces the XXXXXX in place, so pattern then holds the path of the folder it created.
  char pattern[] = "/tmp/quillon-loaders-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string folder = pattern;
  ASSERT_TRUE(WriteBytes(folder + "/wine", "#!/bin/sh\n"));
  ASSERT_TRUE(WriteBytes(folder + "/wine64", "#!/bin/sh\n"));
  // wine gets mode 0755 and wine64 0644, so only wine counts as a loader. The folder field must
  // come back exactly as it was passed.
  chmod((folder + "/wine").c_str(), 0755);
  chmod((folder + "/wine64").c_str(), 0644);
  const WineLoaders loaders = FindWineLoaders(folder);
  EXPECT_EQ(loaders.folder, folder);
  EXPECT_TRUE(loaders.wine);
  EXPECT_FALSE(loaders.wine64);
  std::filesystem::remove_all(folder);
}

}  // namespace
