// Finding programs in a prefix: the file walk over a real tree, shortcut targets and the
// choice of what "programs" lists.
#include "tools/program_files.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "tools/programs_command.h"

namespace fs = std::filesystem;

namespace {

// A scratch tree under /tmp, removed whole when the test ends. File writes "MZ" at a path below
// the root and makes the folders it needs.
struct Tree {
  Tree() {
    char pattern[] = "/tmp/quillon-tool-tree.XXXXXX";
    root = mkdtemp(pattern);
  }
  ~Tree() { fs::remove_all(root); }
  void File(const std::string& below) {
    fs::create_directories(fs::path(root + below).parent_path());
    std::ofstream(root + below) << "MZ";
  }
  std::string root;
};

TEST(ProgramFiles, FindsExeFilesOutsideWindowsInByteOrder) {
  Tree tree;
  for (const char* file : {"/b/B.EXE", "/a/a.exe", "/a/readme.txt", "/windows/system32/x.exe",
                           "/Program Files/windows/y.exe", "/odd\nname/z.exe", "/a/odd\n.exe", "/Z.exe"}) {
    tree.File(file);
  }
  fs::create_directories(tree.root + "/folder.exe");
  fs::create_directory_symlink(tree.root + "/a", tree.root + "/linked");
  fs::create_symlink(tree.root + "/a/a.exe", tree.root + "/link.exe");
  // Left out here are the top-level windows folder, both names holding a line feed, readme.txt,
  // the folder "folder.exe", the link link.exe and everything reached through the folder link
  // "linked". B.EXE is kept because the extension is matched without letter case.
  EXPECT_EQ(FindFilesBelow(tree.root, ".exe", true),
            (std::vector<std::string>{"/Program Files/windows/y.exe", "/Z.exe", "/a/a.exe", "/b/B.EXE"}));
  // Without skipWindows, /windows/system32/x.exe joins the four, and the trailing slash on the
  // root changes nothing.
  EXPECT_EQ(FindFilesBelow(tree.root + "/", ".exe", false).size(), 5u);
  EXPECT_TRUE(FindFilesBelow(tree.root + "/nowhere", ".exe", true).empty());
}

TEST(ProgramFiles, ShortcutTargets) {
  const struct {
    const char* output;
    const char* target;
  } cases[] = {
      {"Windows Shortcut information:\n\tLocal path\t\t\t: C:\\Program Files (x86)\\Acme\\acme.exe\n",
       "/Program Files (x86)/Acme/acme.exe"},
      {"  Local path : c:\\a.exe\n  Local path : C:\\b.exe\n", "/a.exe"},
      {"\tLocal path\t: D:\\Games\\a.exe\n\tLocal path\t: C:\\b.exe\n", "/b.exe"},
      {"\tNetwork path\t: \\\\server\\a.exe\n", ""},
      {"\tLocal path: C:a.exe\n", ""},
      {"", ""},
  };
  // These cases show that the first usable line wins, that a lower-case "c:" is accepted, that a
  // D: line is passed over for a later C: line, and that network paths, drive-relative paths and
  // empty output all give "".
  for (const auto& c : cases) EXPECT_EQ(ShortcutTargetFrom(c.output), c.target) << c.output;
}

TEST(ProgramFiles, UninstallersAndExtensions) {
  EXPECT_TRUE(IsUninstaller("/Acme/unins000.exe"));
  EXPECT_TRUE(IsUninstaller("/Acme/UnInstall.exe"));
  // Only the file name is checked, so a folder named "Uninstall Tools" does not mark its programs.
  EXPECT_FALSE(IsUninstaller("/Uninstall Tools/acme.exe"));
  EXPECT_TRUE(HasExtension("A.ExE", ".exe"));
  EXPECT_FALSE(HasExtension("exe", ".exe"));
  // The name must end in the extension; holding it somewhere in the middle is not enough.
  EXPECT_FALSE(HasExtension("a.exe.lnk", ".exe"));
}

TEST(ProgramsCommand, ShortcutsFirstThenNewFilesEachOnce) {
  Tree tree;
  tree.File("/Acme/acme.exe");
  tree.File("/Acme/unins000.exe");
  tree.File("/Bravo/bravo.exe");
  tree.File("/Old/old.exe");
  std::vector<std::string> notes;
  // The test expects the following. Shortcut targets come first, each once and under its first
  // shortcut. The uninstaller, the non-.exe target and the empty target are dropped. A target that
  // is not among the files gives a note. After that come the files not in the baseline list
  // (old.exe is in it), under the given label.
  const std::vector<ListedProgram> listed = ChoosePrograms(
      tree.root,
      {{"/menu/acme.lnk", "/Acme/acme.exe"},
       {"/menu/acme again.lnk", "/Acme/acme.exe"},
       {"/menu/uninstall.lnk", "/Acme/unins000.exe"},
       {"/menu/readme.lnk", "/Acme/readme.txt"},
       {"/menu/gone.lnk", "/Gone/gone.exe"},
       {"/menu/web.lnk", ""}},
      {"/Acme/acme.exe", "/Acme/unins000.exe", "/Bravo/bravo.exe", "/Old/old.exe"}, {"/Old/old.exe"},
      "new since the bundle was made", &notes);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].path, "/Acme/acme.exe");
  EXPECT_EQ(listed[0].foundAs, "Start Menu shortcut /menu/acme.lnk");
  EXPECT_EQ(listed[1].path, "/Bravo/bravo.exe");
  EXPECT_EQ(listed[1].foundAs, "new since the bundle was made");
  EXPECT_EQ(notes, (std::vector<std::string>{
                       "the shortcut /menu/gone.lnk leads to /Gone/gone.exe, which is not a file below drive_c"}));
}

}  // namespace
