// The desktop entry: the Exec quoting, the file name and the text.
#include "tools/desktop_entry.h"

#include <gtest/gtest.h>

namespace {

// Each written form is the text as it stands in the file. The input "/a\b" comes out as "/a\\\b":
// the original backslash gets two more before it.
TEST(DesktopEntry, ExecQuoting) {
  const struct {
    const char* path;
    const char* written;
  } cases[] = {
      {"/a b/Valnor", "/a b/Valnor"},
      {"/a\"b", "/a\\\\\"b"},
      {"/a$b`c", "/a\\\\$b\\\\`c"},
      {"/a\\b", "/a\\\\\\b"},
      {"/100%", "/100%%"},
  };
  for (const auto& c : cases) EXPECT_EQ(EscapeForDesktopExec(c.path), c.written) << c.path;
}

TEST(DesktopEntry, FileName) {
  EXPECT_EQ(DesktopEntryFileName("Stand In"), "quillon-Stand_In.desktop");
  EXPECT_EQ(DesktopEntryFileName("a.b_c-D9"), "quillon-a.b_c-D9.desktop");
  // é is two bytes in UTF-8, so each é becomes two underscores.
  EXPECT_EQ(DesktopEntryFileName("\xc3\xa9t\xc3\xa9"), "quillon-__t__.desktop");
}

TEST(DesktopEntry, Text) {
  // The "$" in the bundle name is escaped only inside Exec; Path keeps it as given.
  EXPECT_EQ(DesktopEntryText("Sample", "sample.exe", "/b/Sample$.app"),
            "[Desktop Entry]\nType=Application\nName=Sample\nComment=Runs sample.exe through Wine\n"
            "Exec=\"/b/Sample\\\\$.app/Contents/MacOS/Valnor\"\nPath=/b/Sample$.app/Contents/MacOS\n"
            "Terminal=false\nCategories=Utility;\n");
  // The bundle's icon, the PNG of the program's largest icon image.
  EXPECT_EQ(DesktopEntryText("Sample", "sample.exe", "/b/S.app", "/b/S.app/Contents/Resources/Sample.png"),
            "[Desktop Entry]\nType=Application\nName=Sample\nComment=Runs sample.exe through Wine\n"
            "Exec=\"/b/S.app/Contents/MacOS/Valnor\"\nPath=/b/S.app/Contents/MacOS\n"
            "Icon=/b/S.app/Contents/Resources/Sample.png\nTerminal=false\nCategories=Utility;\n");
}

}  // namespace
