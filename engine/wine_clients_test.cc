#include "engine/wine_clients.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "bundle/shell.h"
#include "tests/fixture.h"

// The request goes to the engine's own wineserver when the engine has one (a real Wine engine),
// else to the Linux adapter as "wine --kill"; either way in the engine command's WINEPREFIX.
TEST_F(BundleTest, EndWineClientsAsksTheEnginesWineserverOrTheAdapter) {
  const std::string prefix = bundle.contents + "/SharedSupport/Ambergate/support/default";
  ASSERT_EQ(RunShellCommand(ComposeEndWineClientsCommand(bundle.paths.macos)), 0);
  EXPECT_EQ(ReadFile(bundle.record + "/wine.kills"), prefix + "\n");
  EXPECT_TRUE(LiveStandIns(bundle, "wineserver").empty());

  const std::string server = bundle.contents + "/SharedSupport/Ambergate/bin/wineserver";
  WriteFile(server, "#!/bin/sh\necho \"$* $WINEPREFIX\" > '" + bundle.record + "/engine-wineserver'\n");
  ASSERT_EQ(chmod(server.c_str(), 0755), 0);
  ASSERT_EQ(RunShellCommand(ComposeEndWineClientsCommand(bundle.paths.macos)), 0);
  EXPECT_EQ(ReadFile(bundle.record + "/engine-wineserver"), "-k " + prefix + "\n");
  EXPECT_EQ(ReadFile(bundle.record + "/wine.kills"), prefix + "\n");
}

// Nothing is asked of a Wine server that this run did not start or learn.
TEST_F(BundleTest, EndWineClientsLeavesAServerItDoesNotHoldAlone) {
  EndWineClients(HeldProcess(), bundle.paths.macos);
  EXPECT_FALSE(PathExists(bundle.record + "/wine.kills"));
}
