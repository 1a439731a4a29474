/*
 * Checks the version resource parser and the version choices against resources laid out byte by
 * byte. Lay turns a TestBlock tree into bytes, FixedInfo gives the fixed part and Text a string
 * entry, and Resource puts string entries under one string table in StringFileInfo, beside a
 * VarFileInfo, below the VS_VERSION_INFO root. The hostile-bytes test cuts or overwrites such a
 * good resource, so the parser must stay within the bytes and still end.
 */
#include "pe/version_resource.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Builds the bytes of one version block: header, UTF-16 key, padding, value, padded children.
struct TestBlock {
  std::string key;
  std::uint16_t type = 1;
  std::string value;            // raw bytes of the value
  // Written into the header as it is: Text counts UTF-16 units with the NUL, so "1.2" gives 4, and
  // the parser uses it only at the root, to find where the fixed part ends.
  std::uint16_t valueLength = 0;
  std::vector<TestBlock> children;
};

void PutWord(std::string* bytes, std::uint16_t word) {
  *bytes += static_cast<char>(word & 0xFF);
  *bytes += static_cast<char>(word >> 8);
}

void PadToFour(std::string* bytes) {
  while (bytes->size() % 4 != 0) *bytes += '\0';
}

// Widens each byte to one UTF-16 unit, so only ASCII text comes out right.
std::string Utf16(const std::string& ascii) {
  std::string bytes;
  for (char c : ascii) PutWord(&bytes, static_cast<std::uint16_t>(static_cast<unsigned char>(c)));
  PutWord(&bytes, 0);
  return bytes;
}

// Lays a block out at an offset that is a multiple of four, as the resource does.
std::string Lay(const TestBlock& block) {
  std::string bytes(6, '\0');
  bytes += Utf16(block.key);
  // Padding counts from the block's own start, which matches the resource's alignment only because
  // each block begins at a multiple of four: the root at 0, each child after PadToFour.
  PadToFour(&bytes);
  bytes += block.value;
  for (const TestBlock& child : block.children) {
    PadToFour(&bytes);
    bytes += Lay(child);
  }
  // The length counts key, value and children but no padding after the last child, and must stay
  // below 65536 to fit two bytes.
  bytes[0] = static_cast<char>(bytes.size() & 0xFF);
  bytes[1] = static_cast<char>(bytes.size() >> 8);
  bytes[2] = static_cast<char>(block.valueLength & 0xFF);
  bytes[3] = static_cast<char>(block.valueLength >> 8);
  bytes[4] = static_cast<char>(block.type);
  return bytes;
}

std::string FixedInfo(std::uint32_t fileHigh, std::uint32_t fileLow, std::uint32_t productHigh,
                      std::uint32_t productLow) {
  std::string bytes;
  // Signature and structure version, then the file and product versions at offsets 8 to 20, where
  // the parser reads them; the rest of the 52 bytes stays zero.
  for (std::uint32_t value : {0xFEEF04BDu, 0x00010000u, fileHigh, fileLow, productHigh, productLow}) {
    PutWord(&bytes, static_cast<std::uint16_t>(value & 0xFFFF));
    PutWord(&bytes, static_cast<std::uint16_t>(value >> 16));
  }
  bytes.resize(52, '\0');
  return bytes;
}

TestBlock Text(const std::string& key, const std::string& value) {
  return {key, 1, Utf16(value), static_cast<std::uint16_t>(value.size() + 1), {}};
}

// A fixed of "" gives a root value length of 0, so the parser reads no fixed part and looks for
// children right after the key.
std::string Resource(const std::vector<TestBlock>& strings, const std::string& fixed) {
  TestBlock table{"040904b0", 1, "", 0, strings};
  TestBlock info{"StringFileInfo", 1, "", 0, {table}};
  TestBlock var{"VarFileInfo", 1, "", 0, {{"Translation", 0, std::string("\x09\x04\xb0\x04", 4), 4, {}}}};
  return Lay({"VS_VERSION_INFO", 0, fixed, static_cast<std::uint16_t>(fixed.size()), {info, var}});
}

TEST(ParseVersionResource, ReadsTheStringsAndTheFixedPart) {
  const std::string bytes = Resource({Text("CompanyName", "Acme"), Text("FileVersion", "1.2.3.4"),
                                      Text("ProductVersion", "5.6.7 beta")},
                                     FixedInfo(0x00010002, 0x00030004, 0x00050006, 0x00070008));
  std::optional<VersionResource> resource = ParseVersionResource(bytes);
  ASSERT_TRUE(resource);
  EXPECT_EQ(resource->productVersion, "5.6.7 beta");
  EXPECT_EQ(resource->fileVersion, "1.2.3.4");
  EXPECT_EQ(resource->fixedFileVersion, "1.2.3.4");
  EXPECT_EQ(resource->fixedProductVersion, "5.6.7.8");
  EXPECT_EQ(ProgramVersionOf(*resource), "5.6.7 beta");
}

TEST(ProgramVersionOf, TakesProductThenFileThenTheFixedPart) {
  const std::string none = FixedInfo(0, 0, 0, 0);
  const struct {
    std::string bytes;
    const char* version;
  } cases[] = {
      {Resource({Text("FileVersion", "2, 0, 1, 9")}, none), "2, 0, 1, 9"},
      {Resource({Text("ProductVersion", "none"), Text("FileVersion", "3.1")}, none), "3.1"},
      {Resource({}, FixedInfo(0x00030001, 0, 0x00040000, 0x00000002)), "4.0.0.2"},
      {Resource({}, FixedInfo(0x00030001, 0, 0, 0)), "3.1.0.0"},
      {Resource({}, none), ""},
      {Resource({Text("ProductVersion", "")}, ""), ""},
  };
  for (const auto& c : cases) {
    std::optional<VersionResource> resource = ParseVersionResource(c.bytes);
    ASSERT_TRUE(resource);
    EXPECT_EQ(ProgramVersionOf(*resource), c.version);
  }
}

// Whatever the bytes hold, the parser reads within them and ends: every cut of a real layout,
// every byte set to 0x00 and 0xFF in turn, lengths pointing past their parent or at zero.
TEST(ParseVersionResource, StaysWithinHostileBytes) {
  const std::string good = Resource({Text("FileVersion", "1.2"), Text("ProductVersion", "7.0")},
                                    FixedInfo(1, 2, 3, 4));
  EXPECT_FALSE(ParseVersionResource(""));
  EXPECT_FALSE(ParseVersionResource(std::string(6, '\0')));
  EXPECT_FALSE(ParseVersionResource(Lay({"VS_VERSION_INF0", 0, "", 0, {}})));
  // Below six bytes no header fits, and from there on the root's length, the full size, runs past
  // the cut.
  for (std::size_t size = 0; size < good.size(); ++size) {
    std::optional<VersionResource> cut = ParseVersionResource(good.substr(0, size));
    EXPECT_FALSE(cut) << "a cut resource's root claims more bytes than there are (" << size << ")";
  }
  for (std::size_t at = 0; at < good.size(); ++at) {
    for (char value : {'\0', '\xFF'}) {
      std::string bad = good;
      bad[at] = value;
      std::optional<VersionResource> resource = ParseVersionResource(bad);
      if (resource) {
        EXPECT_LE(resource->productVersion.size(), 4u * 256u);
      }
    }
  }
  // A child whose length is 0 or runs past its parent ends the walk there.
  for (std::uint16_t length : {std::uint16_t{0}, std::uint16_t{0xFFFF}}) {
    std::string bad = good;
    // Six bytes back from the key's UTF-16 text is the StringFileInfo header.
    const std::size_t info = bad.find(Utf16("StringFileInfo")) - 6;
    bad[info] = static_cast<char>(length & 0xFF);
    bad[info + 1] = static_cast<char>(length >> 8);
    std::optional<VersionResource> resource = ParseVersionResource(bad);
    ASSERT_TRUE(resource);
    EXPECT_EQ(resource->productVersion, "");
    // FixedInfo(1, 2, 3, 4) puts 1 and 2 in the file version's high and low words, read as
    // 0.1.0.2.
    EXPECT_EQ(resource->fixedFileVersion, "0.1.0.2");
  }
  // A value without its closing NUL ends at its block; a very long one is cut.
  std::string unended = Resource({Text("ProductVersion", std::string(1000, '9'))}, "");
  std::optional<VersionResource> longOne = ParseVersionResource(unended);
  ASSERT_TRUE(longOne);
  // All 1000 units are read up to the NUL, but only the first 256 are kept.
  EXPECT_EQ(longOne->productVersion, std::string(256, '9'));
  // Lone surrogates become U+FFFD; a pair becomes one character.
  std::string surrogates = Resource({{"ProductVersion", 1, std::string("1\0\x00\xD8.\0\x3D\xD8\x00\xDE\0\0", 12), 6, {}}}, "");
  std::optional<VersionResource> odd = ParseVersionResource(surrogates);
  ASSERT_TRUE(odd);
  // 0xD800 is followed by '.' rather than a low surrogate, so it becomes U+FFFD and '.' is read
  // next; 0xD83D and 0xDE00 combine to 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, four UTF-8 bytes.
  EXPECT_EQ(odd->productVersion, "1\xEF\xBF\xBD.\xF0\x9F\x98\x80");
}

TEST(BundleVersionsOf, TakesTheNumbersFromTheFirstDigitOn) {
  const struct {
    const char* text;
    const char* shortVersion;
    const char* bundleVersion;
  } cases[] = {
      {"5.6.7 beta", "5.6.7", "5.6.7"},
      {"1, 2, 3, 4", "1.2.3", "1.2.3.4"},
      {"1.2.3.4.5", "1.2.3", "1.2.3.4"},
      {"Version 2.1 (build 77)", "2.1", "2.1"},
      {"2024", "2024", "2024"},
      {"1.02.003", "1.2.3", "1.2.3"},
      {"0.0.0.0", "0.0.0", "0.0.0.0"},
      {"1.", "1", "1"},
      {"1.x", "1", "1"},
      {"99999999999999.1", "999999999.1", "999999999.1"},
  };
  for (const auto& c : cases) {
    std::optional<BundleVersions> versions = BundleVersionsOf(c.text);
    ASSERT_TRUE(versions) << c.text;
    EXPECT_EQ(versions->shortVersion, c.shortVersion) << c.text;
    EXPECT_EQ(versions->bundleVersion, c.bundleVersion) << c.text;
  }
  EXPECT_FALSE(BundleVersionsOf(""));
  EXPECT_FALSE(BundleVersionsOf("beta"));
}

}  // namespace
