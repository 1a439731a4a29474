/*
 * Tests the setup functions. A table of inputs is run through ParseClientSetup: partial, whole,
 * big-endian, largest-length and invalid ones. Parsed setups are rewritten and read again to check
 * what a rewrite keeps. Answer bytes are checked for their kind and their reason. Bytes builds raw
 * inputs that contain NULs, and LittleEndianSetup supplies a whole 48-byte sample.
 */
#include "x11_server/x11_setup.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Returns bytes written out as a string (NUL bytes included).
std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  // Each int becomes one raw byte, so 0 and 0xff can go in where a string literal would stop at a
  // NUL.
  for (int value : values) bytes.push_back(static_cast<char>(value));
  return bytes;
}

// A little-endian setup of version 11.0 with "MIT-MAGIC-COOKIE-1" and a 16-byte cookie, as
// libxcb sends it: name 18 bytes padded to 20, data 16 bytes.
std::string LittleEndianSetup() {
  // The header is 'l', an unused byte, major 11 and minor 0 low byte first, name length 18, data
  // length 16 and two unused bytes. In total 12 + 18 + 2 + 16 = 48 bytes.
  return Bytes({'l', 0, 11, 0, 0, 0, 18, 0, 16, 0, 0, 0}) + "MIT-MAGIC-COOKIE-1" +
         std::string(2, '\0') + "0123456789abcdef";
}

TEST(ClientSetupTest, ReadsEachPartOfASetup) {
  // Each case gives a label, the input and the state, padded length, name, data and major version
  // it should give.
  const struct {
    const char* what;
    std::string bytes;
    SetupState state;
    std::size_t length;
    std::string name;
    std::string data;
    uint16_t major;
  } cases[] = {
      {"nothing yet", "", SetupState::kIncomplete, 0, "", "", 0},
      {"only the byte order", "l", SetupState::kIncomplete, 0, "", "", 0},
      {"a header without its strings", LittleEndianSetup().substr(0, 12), SetupState::kIncomplete, 48, "", "", 11},
      {"all but the last byte", LittleEndianSetup().substr(0, 47), SetupState::kIncomplete, 48, "", "", 11},
      {"a whole little-endian setup", LittleEndianSetup(), SetupState::kComplete, 48,
       "MIT-MAGIC-COOKIE-1", "0123456789abcdef", 11},
      {"requests after the setup", LittleEndianSetup() + "more", SetupState::kComplete, 48,
       "MIT-MAGIC-COOKIE-1", "0123456789abcdef", 11},
      {"a big-endian setup without authorization", Bytes({'B', 0, 0, 11, 0, 0, 0, 0, 0, 0, 0, 0}),
       SetupState::kComplete, 12, "", "", 11},
      {"a big-endian name of 5 bytes", Bytes({'B', 0, 0, 11, 0, 0, 0, 5, 0, 1, 0, 0}) + "abcde" +
       std::string(3, '\0') + "x" + std::string(3, '\0'), SetupState::kComplete, 24, "abcde", "x", 11},
      {"the largest lengths", Bytes({'l', 0, 11, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 0, 0}),
       SetupState::kIncomplete, 12 + 65536 + 65536, "", "", 11},
      {"another first byte", "X", SetupState::kInvalid, 0, "", "", 0},
      {"a NUL first byte", std::string(12, '\0'), SetupState::kInvalid, 0, "", "", 0},
  };
  // Some cases are less obvious. A bare 12-byte header is still kIncomplete but already reports
  // length 48 and major 11. Twelve NUL bytes are kInvalid even though a whole header is there. The
  // big-endian name of 5 bytes gives 12 + 8 + 4 = 24.
  for (const auto& c : cases) {
    const ClientSetup setup = ParseClientSetup(c.bytes);
    EXPECT_EQ(setup.state, c.state) << c.what;
    EXPECT_EQ(setup.length, c.length) << c.what;
    EXPECT_EQ(setup.authName, c.name) << c.what;
    EXPECT_EQ(setup.authData, c.data) << c.what;
    EXPECT_EQ(setup.majorVersion, c.major) << c.what;
  }
}

TEST(ClientSetupTest, ARewriteKeepsByteOrderAndVersionAndPutsTheNewCookieIn) {
  // The second input is a big-endian setup of version 11.7 with no authorization.
  for (const std::string& original :
       {LittleEndianSetup(), Bytes({'B', 0, 0, 11, 0, 7, 0, 0, 0, 0, 0, 0})}) {
    const ClientSetup setup = ParseClientSetup(original);
    // ASSERT ends the test here, because a rewrite needs a complete setup.
    ASSERT_EQ(setup.state, SetupState::kComplete);
    const std::string rewritten = RewriteClientSetup(setup, kMitMagicCookie, "NEWCOOKIE-16byte");
    const ClientSetup again = ParseClientSetup(rewritten);
    EXPECT_EQ(again.state, SetupState::kComplete);
    // The rewrite holds exactly one setup: the 18-byte name and 16-byte data give 12 + 20 + 16 =
    // 48 bytes.
    EXPECT_EQ(again.length, rewritten.size());
    EXPECT_EQ(again.byteOrder, setup.byteOrder);
    EXPECT_EQ(again.majorVersion, setup.majorVersion);
    EXPECT_EQ(again.minorVersion, setup.minorVersion);
    EXPECT_EQ(again.authName, kMitMagicCookie);
    EXPECT_EQ(again.authData, "NEWCOOKIE-16byte");
    // With no cookie to present, none is sent.
    const std::string bare = RewriteClientSetup(setup, "", "");
    // With an empty name and data, only the 12-byte header is left.
    EXPECT_EQ(bare.size(), kSetupHeaderBytes);
    EXPECT_EQ(ParseClientSetup(bare).authName, "");
  }
  EXPECT_EQ(ComposeClientSetup('l', 11, 0, "", ""), Bytes({'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  // "ab" is padded with 2 NULs and "c" with 3, for 20 bytes in all.
  EXPECT_EQ(ComposeClientSetup('B', 11, 0, "ab", "c"),
            Bytes({'B', 0, 0, 11, 0, 0, 0, 2, 0, 1, 0, 0, 'a', 'b', 0, 0, 'c', 0, 0, 0}));
}

TEST(SetupAnswerTest, TellsTheAnswerAndItsReason) {
  const std::string reason = "No protocol specified\n";
  // SetupAnswerReason reads only byte 0, the length in byte 1 and the text from byte 8, so bytes 2
  // to 7 are not checked.
  const std::string failed = Bytes({0, static_cast<int>(reason.size()), 11, 0, 0, 0, 6, 0}) + reason;
  EXPECT_EQ(SetupAnswerOf(0), SetupAnswer::kFailed);
  EXPECT_EQ(SetupAnswerOf(1), SetupAnswer::kSuccess);
  EXPECT_EQ(SetupAnswerOf(2), SetupAnswer::kAuthenticate);
  EXPECT_EQ(SetupAnswerOf(7), SetupAnswer::kUnknown);
  EXPECT_EQ(SetupAnswerReason(failed), reason);
  // Twelve bytes hold only 4 of the 22 reason bytes, so the reason is not whole and "" comes back.
  EXPECT_EQ(SetupAnswerReason(failed.substr(0, 12)), "");
  // An authenticate answer has no length byte: its text runs to the end and stops at the padding.
  EXPECT_EQ(SetupAnswerReason(Bytes({2, 0, 0, 0, 0, 0, 1, 0}) + "nope" + std::string(4, '\0')), "nope");
  // A success gives no reason, even though its 8 bytes are all there.
  EXPECT_EQ(SetupAnswerReason(Bytes({1, 0, 11, 0, 0, 0, 0, 0})), "");
}

}  // namespace
