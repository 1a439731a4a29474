#include "dependencies/dependency_check.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "pe/pe_headers.h"

namespace {

// The project's sample programs on this machine, with no prefix yet: what they import is all
// Wine's own, so the only line there can be is about a Wine that cannot run their architecture.
TEST(CheckProgramDependencies, TheSampleProgramsNeedOnlyWine) {
  const struct {
    std::string exe;
    const char* loader;
    const char* line;
  } cases[] = {
      {QUILLON_SAMPLE_EXE, "wine64",
       "sample.exe is a 64-bit program, but this machine's Wine cannot run 64-bit programs (/usr/lib/wine/wine64 "
       "is missing): on Debian, as root: apt-get install wine64"},
      {QUILLON_SAMPLE32_EXE, "wine",
       "sample32.exe is a 32-bit program, but this machine's Wine cannot run 32-bit programs (/usr/lib/wine/wine "
       "is missing): on Debian, as root: dpkg --add-architecture i386 && apt-get update && apt-get install "
       "wine32:i386"},
  };
  for (const auto& c : cases) {
    if (c.exe.empty() || !std::filesystem::exists(c.exe)) {
      GTEST_SKIP() << "skipped: the sample program was not built (no mingw-w64)";
    }
    if (!std::filesystem::exists("/usr/lib/wine/wine") && !std::filesystem::exists("/usr/lib/wine/wine64")) {
      GTEST_SKIP() << "skipped: Wine is not installed in /usr/lib/wine (apt-get install wine)";
    }
    SCOPED_TRACE(c.exe);
    std::vector<std::string> texts;
    for (const DependencyMessage& message : CheckProgramDependencies(c.exe, "")) texts.push_back(message.text);
    const bool runs = std::filesystem::exists(std::string("/usr/lib/wine/") + c.loader);
    EXPECT_EQ(texts, runs ? std::vector<std::string>() : std::vector<std::string>{c.line});
  }
}

}  // namespace
