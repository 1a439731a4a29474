/*
 * Tests the discovery of Wine's builtin folders: the mapping from folder name to machine, a fake
 * tree of library folders under a temporary root, and the machine's real Wine when it is
 * installed. The fake tree checks folder order, that other folders and plain files are skipped,
 * and that files are keyed by lower-case name.
 */
#include "dependencies/wine_builtins.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "pe/pe_headers.h"
#include "pe/windows_build.h"

namespace fs = std::filesystem;

namespace {

TEST(MachineOfBuiltinFolder, KnowsWinesFolderNames) {
  EXPECT_EQ(MachineOfBuiltinFolder("i386-windows"), kMachineI386);
  EXPECT_EQ(MachineOfBuiltinFolder("x86_64-windows"), kMachineX86_64);
  EXPECT_EQ(MachineOfBuiltinFolder("aarch64-windows"), kMachineArm64);
  EXPECT_EQ(MachineOfBuiltinFolder("arm-windows"), 0x01c4);
  // Only the exact *-windows names map to a machine; the unix-side folder and fakedlls give 0.
  EXPECT_EQ(MachineOfBuiltinFolder("x86_64-unix"), 0);
  EXPECT_EQ(MachineOfBuiltinFolder("fakedlls"), 0);
}

// The "*-windows" folders of each Wine library folder, in order; files of any case are listed
// by their lower-case names.
TEST(BuiltinFoldersIn, FindsTheWindowsSideFolders) {
  char pattern[] = "/tmp/quillon-builtins-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string root = pattern;
  // x86_64-unix is created to show that it is skipped. a/wine/i386-windows-file below is a plain
  // file whose name maps to no machine.
  for (const char* folder : {"a/wine/x86_64-windows", "a/wine/x86_64-unix", "a/wine/i386-windows",
                             "b/wine/aarch64-windows"}) {
    fs::create_directories(root + "/" + folder);
  }
  ASSERT_TRUE(WriteBytes(root + "/a/wine/x86_64-windows/KERNEL32.dll", "x"));
  ASSERT_TRUE(WriteBytes(root + "/a/wine/x86_64-windows/winspool.drv", "x"));
  ASSERT_TRUE(WriteBytes(root + "/a/wine/i386-windows/kernel32.dll", "x"));
  ASSERT_TRUE(WriteBytes(root + "/a/wine/i386-windows-file", "x"));
  const std::vector<WineBuiltinFolder> folders =
      BuiltinFoldersIn({root + "/a/wine", root + "/b/wine", root + "/missing/wine"});
  ASSERT_EQ(folders.size(), 3u);
  EXPECT_EQ(folders[0].path, root + "/a/wine/i386-windows");
  EXPECT_EQ(folders[0].machine, kMachineI386);
  EXPECT_EQ(folders[1].path, root + "/a/wine/x86_64-windows");
  EXPECT_EQ(folders[2].machine, kMachineArm64);
  // Only the x86-64 folder counts here, so the i386 kernel32.dll is left out. KERNEL32.dll is
  // found under its lower-case key but maps to its real spelling. No apisetschema.dll exists, so
  // apiSets stays empty.
  const WineBuiltins builtins = ReadWineBuiltins(folders, kMachineX86_64);
  EXPECT_EQ(builtins.files.size(), 2u);
  EXPECT_EQ(builtins.files.at("kernel32.dll"), root + "/a/wine/x86_64-windows/KERNEL32.dll");
  EXPECT_EQ(builtins.files.count("winspool.drv"), 1u);
  EXPECT_FALSE(builtins.apiSets);
  fs::remove_all(root);
}

// This machine's Wine, as Debian installs it: both architectures' folders, found without being
// named, with Wine's DLLs and its API set schema.
TEST(FindWineBuiltinFolders, FindsThisMachinesWine) {
  const std::vector<WineBuiltinFolder> folders = FindWineBuiltinFolders();
  if (folders.empty()) GTEST_SKIP() << "skipped: Wine is not installed (apt-get install wine)";
  for (std::uint16_t machine : {kMachineX86_64, kMachineI386}) {
    SCOPED_TRACE(MachineNameOf(machine));
    const WineBuiltins builtins = ReadWineBuiltins(folders, machine);
    // A machine whose folders hold no files is skipped, so a Wine with only one architecture still
    // passes.
    if (builtins.files.empty()) continue;
    EXPECT_EQ(builtins.files.count("kernel32.dll"), 1u);
    EXPECT_EQ(builtins.files.count("winspool.drv"), 1u);
    if (builtins.files.count("apisetschema.dll") != 0) {
      ASSERT_TRUE(builtins.apiSets);
      EXPECT_EQ(ResolveApiSet(*builtins.apiSets, "api-ms-win-crt-stdio-l1-1-0.dll"), "ucrtbase.dll");
    }
  }
  bool debian = false;
  // The Debian multiarch folder must be among the library folders exactly when it exists on disk.
  for (const std::string& wine : FindWineLibraryFolders()) debian = debian || wine == "/usr/lib/x86_64-linux-gnu/wine";
  EXPECT_EQ(debian, fs::exists("/usr/lib/x86_64-linux-gnu/wine"));
}

}  // namespace
