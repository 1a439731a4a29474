// The outside commands the tool composes, with hostile values quoted.
#include "tools/tool_commands.h"

#include <gtest/gtest.h>

#include "tools/carried_files.h"

namespace {

TEST(ToolCommands, Texts) {
  // The expected texts show QuoteForShell's output: the value inside double quotes, with $,
  // backtick and double quote each escaped by a backslash; e.g. /b/A $x.app/p becomes "/b/A
  // \$x.app/p".
  EXPECT_EQ(ComposeWinebootCommand("/usr/lib/wine/wine64", "/b/A $x.app/p", "/b/log"),
            "( unset DISPLAY WAYLAND_DISPLAY; export WINEPREFIX=\"/b/A \\$x.app/p\" WINEDEBUG=-all "
            "WINEDLLOVERRIDES=\"mscoree,mshtml=;winemenubuilder.exe=d\"; \"/usr/lib/wine/wine64\" "
            "wineboot --init && wineserver -w ) > \"/b/log\" 2>&1");
  EXPECT_EQ(ComposeWineserverWaitCommand("/p`x`"), "WINEPREFIX=\"/p\\`x\\`\" wineserver -w 2>/dev/null");
  // A source named "-from" still follows "--", so cp takes it as a path and not as an option.
  EXPECT_EQ(ComposeCopyPrefixCommand("-from", "/to", true), "cp -al -- \"-from\" \"/to\" 2>/dev/null");
  EXPECT_EQ(ComposeCopyPrefixCommand("from", "/to", false), "cp -a -- \"from\" \"/to\"");
  EXPECT_EQ(ComposeLnkinfoCommand("/m/a \"b\".lnk", "/tmp/o"), "lnkinfo \"/m/a \\\"b\\\".lnk\" > \"/tmp/o\" 2>/dev/null");
}

TEST(CarriedFiles, FromThePathsFileOrTheInstallPrefix) {
  // ParseCarriedPaths reads one key=value per line; the keys valnor, brackenfold, companions,
  // x11server and icons fill the fields checked below.
  const CarriedFiles built = ParseCarriedPaths(
      "valnor=/b/Valnor\nbrackenfold=/b/Brackenfold\ncompanions=/s/companions/linux\n"
      "x11server=/b/x11_server/QVX11Server\nicons=/s/icons\n");
  EXPECT_EQ(built.valnor, "/b/Valnor");
  EXPECT_EQ(built.brackenfold, "/b/Brackenfold");
  EXPECT_EQ(built.companions, "/s/companions/linux");
  EXPECT_EQ(built.x11Server, "/b/x11_server/QVX11Server");
  EXPECT_EQ(built.icons, "/s/icons");
  // InstalledCarriedFiles joins the tool's folder with "../share/quillon" without normalizing it,
  // and puts the X11 server inside the companions folder.
  const CarriedFiles installed = InstalledCarriedFiles("/usr/local/bin");
  EXPECT_EQ(installed.valnor, "/usr/local/bin/../share/quillon/launchers/Valnor");
  EXPECT_EQ(installed.brackenfold, "/usr/local/bin/../share/quillon/launchers/Brackenfold");
  EXPECT_EQ(installed.companions, "/usr/local/bin/../share/quillon/companions/linux");
  EXPECT_EQ(installed.x11Server, "/usr/local/bin/../share/quillon/companions/linux/QVX11Server");
  EXPECT_EQ(installed.icons, "/usr/local/bin/../share/quillon/icons");
}

}  // namespace
