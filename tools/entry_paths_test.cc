// The path rules for a program's folder and archive entries, and where links lead as text.
#include "tools/entry_paths.h"

#include <gtest/gtest.h>

namespace {

// Each case runs CleanEntryPath. The clean form is compared only for accepted cases. "x..y/..z"
// shows that only a whole ".." component is refused, and "./a/../b" is refused even though it
// would end inside.
TEST(EntryPaths, CleansWhatStaysInsideAndRefusesTheRest) {
  const struct {
    std::string raw;
    const char* clean;    // when accepted
    const char* refusal;  // "" when accepted
  } cases[] = {
      {"app.exe", "app.exe", ""},
      {"App/bin/app.exe", "App/bin/app.exe", ""},
      {"./a//b/", "a/b", ""},
      {"a\\b\\c.dll", "a/b/c.dll", ""},
      {".", "", ""},
      {"./", "", ""},
      {"a b/Ünïcode ✓.txt", "a b/Ünïcode ✓.txt", ""},
      {"x..y/..z", "x..y/..z", ""},
      {"", "", "has an empty name"},
      {"/etc/passwd", "", "has an absolute path"},
      {"\\Windows\\evil.dll", "", "has an absolute path"},
      {"C:/Windows/evil.dll", "", "has an absolute path"},
      {"c:evil.dll", "", "has an absolute path"},
      {"..", "", "holds a \"..\" component"},
      {"../evil.dll", "", "holds a \"..\" component"},
      {"a/../../evil.dll", "", "holds a \"..\" component"},
      {"./a/../b", "", "holds a \"..\" component"},
      {"a\\..\\..\\evil.dll", "", "holds a \"..\" component"},
      {"a/..", "", "holds a \"..\" component"},
      {"line\nfeed.exe", "", "holds a control character (such as a line feed) in its name"},
      {"tab\there", "", "holds a control character (such as a line feed) in its name"},
      {std::string("cr\r.exe"), "", "holds a control character (such as a line feed) in its name"},
  };
  for (const auto& c : cases) {
    // The preset value makes a call that leaves clean unwritten fail the accepted cases, such as
    // "." whose clean form must be "".
    std::string clean = "unchanged";
    EXPECT_EQ(CleanEntryPath(c.raw, &clean), c.refusal) << c.raw;
    if (std::string(c.refusal).empty()) {
      EXPECT_EQ(clean, c.clean) << c.raw;
    }
  }
}

// The expected results follow the depth count. For "a/b/c" the link's folder is at depth 2, so
// "../../x" reaches depth 0 and stays inside, while "../../../x" would go below 0. For "a/l",
// "x/../../.." goes from depth 1 to 2, 1, 0, then fails.
TEST(EntryPaths, ALinkLeadsInsideOnlyWhileItsTargetStaysBelowTheFolder) {
  const struct {
    const char* link;
    const char* target;
    bool inside;
  } cases[] = {
      {"lib/current", "libfoo.dll", true},
      {"bin/data", "../share/data", true},
      {"a/b/c", "../../x", true},
      {"top", ".", true},
      {"a/b/c", "../../../x", false},
      {"top", "..", false},
      {"top", "../App/x", false},
      {"a/l", "/etc/passwd", false},
      {"a/l", "\\Windows", false},
      {"a/l", "C:/Windows", false},
      {"a/l", "..\\..\\x", false},
      {"a/l", "", false},
      {"a/l", "x/../../..", false},
  };
  // The link and the target are streamed into each failure message, so a failing case names
  // itself.
  for (const auto& c : cases) EXPECT_EQ(IsLinkTargetInside(c.link, c.target), c.inside) << c.link << " -> " << c.target;
}

}  // namespace
