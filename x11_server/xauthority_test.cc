/*
 * Tests the Xauthority encoding and the cookie lookup for a display. Entries are composed to
 * bytes, concatenated into a file image, parsed back and compared field by field. Truncated and
 * empty input must not yield partial entries. A table of cases then checks which entry's data
 * FindCookie returns for a host's addresses and a display number.
 */
#include "x11_server/xauthority.h"

#include <gtest/gtest.h>

#include "x11_server/x11_setup.h"

namespace {

// Builds an entry in the aggregate's field order (family, address, number, name, data), defaulting
// the name to the MIT magic cookie protocol.
XauthEntry Entry(uint16_t family, const std::string& address, const std::string& number,
                 const std::string& data, const std::string& name = kMitMagicCookie) {
  return {family, address, number, name, data};
}

TEST(XauthorityTest, EntriesReadBackAsWritten) {
  // The rows cover a local entry, a wild entry with empty address and number plus non-ASCII data,
  // and an internet entry whose four-byte address holds NUL bytes, kept by the length-taking
  // string constructor.
  const std::vector<XauthEntry> written = {Entry(kFamilyLocal, "host", "0", "cookie-zero"),
                                           Entry(kFamilyWild, "", "", std::string(16, '\xff')),
                                           Entry(kFamilyInternet, std::string("\x7f\0\0\x01", 4), "10", "tcp")};
  // The file image is just the composed entries back to back, with no header or separator.
  std::string bytes;
  for (const XauthEntry& entry : written) bytes += ComposeXauthorityEntry(entry);
  // As xauth writes one: family, then each field with its big-endian length.
  EXPECT_EQ(ComposeXauthorityEntry(Entry(kFamilyLocal, "h", "0", "c")),
            std::string("\x01\x00\x00\x01h\x00\x01" "0\x00\x12MIT-MAGIC-COOKIE-1\x00\x01" "c", 31));
  // The 31 bytes expected above are 2 for the family, then 2+1, 2+1, 2+18 and 2+1 for the four
  // length-prefixed fields.
  const std::vector<XauthEntry> read = ParseXauthority(bytes);
  ASSERT_EQ(read.size(), written.size());
  for (std::size_t i = 0; i < read.size(); ++i) {
    EXPECT_EQ(read[i].family, written[i].family);
    EXPECT_EQ(read[i].address, written[i].address);
    EXPECT_EQ(read[i].number, written[i].number);
    EXPECT_EQ(read[i].name, written[i].name);
    EXPECT_EQ(read[i].data, written[i].data);
  }
  // An entry cut short anywhere ends the list before it.
  for (std::size_t cut = 1; cut < ComposeXauthorityEntry(written[1]).size(); ++cut) {
    // The wild entry composes to 2+2+2+20+18 = 44 bytes, so cuts run from 1 to 43 and each must
    // leave only the first entry.
    const std::string first = ComposeXauthorityEntry(written[0]);
    EXPECT_EQ(ParseXauthority(first + ComposeXauthorityEntry(written[1]).substr(0, cut)).size(), 1u)
        << cut;
  }
  EXPECT_TRUE(ParseXauthority("").empty());
  // A length of 0xffff follows the family here, with no bytes after it, so no entry is complete.
  EXPECT_TRUE(ParseXauthority(std::string("\xff\xff\xff\xff", 4)).empty());
}

TEST(XauthorityTest, FindsTheCookieOfTheDisplayAsLibxcbDoes) {
  const std::vector<XauthAddress> local = {{kFamilyLocal, "box"}};
  // The addresses are the display host's own identities; a null cookie means no entry may match.
  const struct {
    const char* what;
    std::vector<XauthEntry> entries;
    std::vector<XauthAddress> addresses;
    std::string number;
    std::optional<std::string> cookie;
  } cases[] = {
      {"this host's entry", {Entry(kFamilyLocal, "box", "0", "A")}, local, "0", "A"},
      {"another display's entry", {Entry(kFamilyLocal, "box", "1", "A")}, local, "0", std::nullopt},
      {"another host's entry", {Entry(kFamilyLocal, "other", "0", "A")}, local, "0", std::nullopt},
      {"the first that matches",
       {Entry(kFamilyLocal, "other", "0", "X"), Entry(kFamilyLocal, "box", "0", "A"),
        Entry(kFamilyLocal, "box", "0", "B")}, local, "0", "A"},
      {"a wild entry (as ssh and some desktops write them)", {Entry(kFamilyWild, "", "5", "W")}, local, "5", "W"},
      {"an entry for any display", {Entry(kFamilyLocal, "box", "", "N")}, local, "7", "N"},
      {"another protocol is passed over",
       {Entry(kFamilyLocal, "box", "0", "x", "XDM-AUTHORIZATION-1"), Entry(kFamilyLocal, "box", "0", "M")},
       local, "0", "M"},
      {"a TCP display by its address", {Entry(kFamilyInternet, std::string("\x0a\0\0\x05", 4), "10", "T")},
       {{kFamilyInternet, std::string("\x0a\0\0\x05", 4)}}, "10", "T"},
      {"a TCP display of another address", {Entry(kFamilyInternet, std::string("\x0a\0\0\x06", 4), "10", "T")},
       {{kFamilyInternet, std::string("\x0a\0\0\x05", 4)}}, "10", std::nullopt},
      {"no entries", {}, local, "0", std::nullopt},
  };
  // The row's description is streamed into each failure message.
  for (const auto& c : cases) {
    EXPECT_EQ(FindCookie(c.entries, c.addresses, c.number), c.cookie) << c.what;
  }
}

}  // namespace
