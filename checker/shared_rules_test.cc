// The rules the tool, set-program and wrapper-check share: the paths below drive_c and Trim.
#include <gtest/gtest.h>

#include "checker/drive_c_path.h"
#include "checker/trim.h"

namespace {

TEST(DriveCPath, OneRuleForProgramsAndWorkingFolders) {
  const struct {
    const char* path;
    DriveCPathFault fault;
  } cases[] = {
      {"/Program Files/A/a.exe", DriveCPathFault::kNone},
      {"/", DriveCPathFault::kNone},
      {"/A//b", DriveCPathFault::kNone},
      {"/A/b/", DriveCPathFault::kNone},
      {"/A/.hidden/..x", DriveCPathFault::kNone},
      {"", DriveCPathFault::kNotAbsolute},
      {"relative/a.exe", DriveCPathFault::kNotAbsolute},
      {"./a.exe", DriveCPathFault::kNotAbsolute},
      {"/X/.", DriveCPathFault::kDotComponent},
      {"/X/..", DriveCPathFault::kDotComponent},
      {"/./X", DriveCPathFault::kDotComponent},
      {"/X/../../etc", DriveCPathFault::kDotComponent},
      {"/.", DriveCPathFault::kDotComponent},
      {"/X/./", DriveCPathFault::kDotComponent},
  };
  // The path streamed after the check names the case that failed.
  for (const auto& c : cases) EXPECT_EQ(FaultInDriveCPath(c.path), c.fault) << c.path;
}

// Only the ends are cut: the tab in the middle of "a\t b" stays.
TEST(Trim, CutsXmlWhiteSpaceAtBothEnds) {
  const struct {
    const char* text;
    const char* trimmed;
  } cases[] = {
      {"\t<true/>", "<true/>"},
      {"  <string>a b</string> \t", "<string>a b</string>"},
      {"\t<false/>\r", "<false/>"},
      {" \r\n\t ", ""},
      {"", ""},
      {"a\t b", "a\t b"},
  };
  for (const auto& c : cases) EXPECT_EQ(Trim(c.text), c.trimmed) << c.text;
}

}  // namespace
