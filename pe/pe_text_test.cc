/*
 * Checks Utf8OfUtf16 on one- and two-unit characters, lone surrogates, a pair cut short by the
 * unit count, too few bytes, a start offset and a wrapping offset, then checks that case folding
 * touches only A-Z.
 */
#include "pe/pe_text.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf8OfUtf16, TurnsUnitsIntoUtf8AndLoneSurrogatesIntoReplacements) {
  const struct {
    std::string units;
    std::size_t count;
    std::optional<std::string> text;
  } cases[] = {
      {std::string("A\0b\0", 4), 2, "Ab"},
      {std::string("\xE9\0", 2), 1, "\xC3\xA9"},
      {std::string("\xAC\x20", 2), 1, "\xE2\x82\xAC"},
      {std::string("\x3D\xD8\x00\xDE", 4), 2, "\xF0\x9F\x98\x80"},
      {std::string("\x3D\xD8" "A\0", 4), 2, "\xEF\xBF\xBD" "A"},
      {std::string("\x00\xDE", 2), 1, "\xEF\xBF\xBD"},
      {std::string("\x3D\xD8\x00\xDE", 4), 1, "\xEF\xBF\xBD"},
      {std::string("A\0", 2), 2, std::nullopt},
      {"", 0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8OfUtf16(c.units, 0, c.count), c.text);
  EXPECT_EQ(Utf8OfUtf16(std::string("xxA\0", 4), 2, 1), "A");
  // 0xFFFFFFFFFFFFFFF0 plus the 16 bytes of 8 units wraps to 0, so a bound check on that sum alone
  // would pass; the result must still be nothing.
  EXPECT_EQ(Utf8OfUtf16("ab", 0xFFFFFFFFFFFFFFF0ull, 8), std::nullopt);
}

TEST(IsSameIgnoringAsciiCase, ComparesOnlyAsciiLettersWithoutCase) {
  EXPECT_TRUE(IsSameIgnoringAsciiCase("KERNEL32.dll", "kernel32.DLL"));
  EXPECT_FALSE(IsSameIgnoringAsciiCase("kernel32.dll", "kernel32.dl"));
  // These two-byte strings differ only by 0x20 in their second byte, as an ASCII letter's two
  // cases do, yet must not match.
  EXPECT_FALSE(IsSameIgnoringAsciiCase("\xC3\xA9", "\xC3\x89"));
  EXPECT_EQ(LowerAscii("MainIcon-\xC3\x89"), "mainicon-\xC3\x89");
}

}  // namespace
