/*
 * Tests the API set schema reader and lookup on schemas built in memory. Schema lays out a version
 * 6 header, then the entries, the host values and finally all UTF-16 strings; it works out each
 * string's offset before writing the fields that point to it. ApiSetDll wraps those bytes in a
 * test DLL whose first section is renamed .apiset, and reads it back through ReadPeBytes. One test
 * resolves names against a four-set schema; the other patches single fields of a good schema to
 * reach each refusal message.
 */
#include "pe/api_set_schema.h"

#include <gtest/gtest.h>

#include <utility>

#include "pe/test_pe.h"

namespace {

// Appends value as four little-endian bytes by growing the buffer and then poking its new last
// four bytes.
void PutU32(std::string* bytes, std::uint32_t value) {
  bytes->append(4, '\0');
  PokeU32(bytes, bytes->size() - 4, value);
}

// Widens text to UTF-16LE by following each byte with a zero byte, which gives the right units
// only for ASCII.
std::string Utf16(const std::string& text) {
  std::string units;
  for (char c : text) {
    units += c;
    units += '\0';
  }
  return units;
}

// A version 6 schema of sets, each a name and its hosts ("" for a value without a host).
std::string Schema(const std::vector<std::pair<std::string, std::vector<std::string>>>& sets) {
  std::string texts;  // laid after the entries and values
  const std::size_t entries = 28;
  // Values start after the 28-byte header and 24 bytes per entry; with four sets that is 28 + 96 =
  // 124.
  std::size_t values = entries + 24 * sets.size();
  std::size_t valueCount = 0;
  for (const auto& set : sets) valueCount += set.second.size();
  // Strings follow at 20 bytes per value, so each string's offset is known before any field
  // pointing to it is written.
  const std::size_t textsAt = values + 20 * valueCount;
  auto addText = [&](const std::string& text) {
    const std::uint32_t at = static_cast<std::uint32_t>(textsAt + texts.size());
    texts += Utf16(text);
    return at;
  };
  std::string schema;
  // These are the header fields at offsets 0 to 24. The reader uses version 6 at 0, the set count
  // at 12 and the entries offset 28 at 16.
  for (std::uint32_t field : {6u, 0u, 0u, static_cast<std::uint32_t>(sets.size()), 28u, 0u, 31u}) PutU32(&schema, field);
  std::string valueBytes;
  for (const auto& [name, hosts] : sets) {
    const std::uint32_t nameAt = addText(name);
    PutU32(&schema, 0);
    PutU32(&schema, nameAt);
    // Lengths are in bytes of UTF-16. The hashed length runs to the last hyphen, so
    // "api-ms-win-core-file-l1-2-0" gets 54 bytes and a compared part of 25 characters (50 bytes).
    PutU32(&schema, static_cast<std::uint32_t>(2 * name.size()));
    PutU32(&schema, static_cast<std::uint32_t>(2 * name.rfind('-')));
    // Each set's values begin where the values of the sets before it ended.
    PutU32(&schema, static_cast<std::uint32_t>(values + valueBytes.size()));
    PutU32(&schema, static_cast<std::uint32_t>(hosts.size()));
    for (const std::string& host : hosts) {
      const std::uint32_t hostAt = addText(host);
      for (std::uint32_t field : {0u, 0u, 0u, hostAt, static_cast<std::uint32_t>(2 * host.size())}) {
        PutU32(&valueBytes, field);
      }
    }
  }
  return schema + valueBytes + texts;
}

// A DLL whose first section is called ".apiset" and holds bytes.
PeFile ApiSetDll(const std::string& bytes) {
  TestPeOptions options;
  options.dll = true;
  options.resourceTree = bytes;
  TestPe pe = MakeTestPe(options);
  // Overwrites the 8-byte name field of the first section table entry; the literal keeps its NUL
  // so that ".apiset" fills all 8 bytes.
  pe.bytes.replace(pe.sectionTable, 8, std::string(".apiset\0", 8));
  PeReading reading = ReadPeBytes(pe.bytes);
  EXPECT_EQ(reading.problem, PeProblem::kNone) << reading.why;
  return reading.file;
}

TEST(ResolveApiSet, FindsTheHostByTheNameUpToItsLastHyphen) {
  std::string why;
  const std::optional<ApiSetSchema> schema =
      ReadApiSetSchema(ApiSetDll(Schema({{"api-ms-win-core-file-l1-2-0", {"kernel32.dll"}},
                                         {"api-ms-win-crt-runtime-l1-1-0", {"ucrtbase.dll", "other.dll"}},
                                         {"ext-ms-win-gdi-draw-l1-1-0", {""}},
                                         {"api-ms-win-none-l1-1-0", {}}})),
                       &why);
  ASSERT_TRUE(schema) << why;
  ASSERT_EQ(schema->sets.size(), 4u);
  EXPECT_EQ(schema->sets[1].name, "api-ms-win-crt-runtime-l1-1-0");
  EXPECT_EQ(schema->sets[1].comparedPart, "api-ms-win-crt-runtime-l1-1");
  const struct {
    const char* dll;
    std::optional<std::string> host;
  } cases[] = {
      {"api-ms-win-core-file-l1-2-0.dll", "kernel32.dll"},
      {"API-MS-Win-Core-File-L1-2-3.DLL", "kernel32.dll"},
      {"api-ms-win-core-file-l1-2-0", "kernel32.dll"},
      {"api-ms-win-core-file-l1-1-0.dll", std::nullopt},
      {"api-ms-win-crt-runtime-l1-1-0.dll", "ucrtbase.dll"},
      {"ext-ms-win-gdi-draw-l1-1-0.dll", std::nullopt},
      {"api-ms-win-none-l1-1-0.dll", std::nullopt},
      {"kernel32.dll", std::nullopt},
  };
  // The second case is lower-cased and loses ".DLL", then matches "api-ms-win-core-file-l1-2"
  // whatever its last number. l1-1-0 differs before the last hyphen and finds nothing. The ext
  // set's only host is "" and the none set has no hosts, so both give nothing.
  for (const auto& c : cases) EXPECT_EQ(ResolveApiSet(*schema, c.dll), c.host) << c.dll;
  EXPECT_TRUE(IsApiSetName("API-ms-win-x.dll"));
  EXPECT_TRUE(IsApiSetName("ext-ms-win-x.dll"));
  EXPECT_FALSE(IsApiSetName("apis.dll"));
}

TEST(ReadApiSetSchema, SaysWhyThereIsNone) {
  const std::string good = Schema({{"api-ms-win-core-file-l1-2-0", {"kernel32.dll"}}});
  std::string otherVersion = good;
  // Byte 0 is the low byte of the little-endian version field, so the version reads as 2.
  otherVersion[0] = 2;
  std::string tooMany = good;
  // Offset 12 holds the set count, and 100000 exceeds kApiSetLimit.
  PokeU32(&tooMany, 12, 100000);
  std::string entriesOutside = good;
  // Offset 16 holds the entries offset, which now lies far past the schema's end.
  PokeU32(&entriesOutside, 16, 0x7FFFFFF0u);
  std::string nameOutside = good;
  // Offset 32 is the first entry's name offset, at +4 within the entry that starts at 28.
  PokeU32(&nameOutside, 28 + 4, 0x7FFFFFF0u);
  // The first 20 bytes let all three header reads succeed yet fall short of the 28-byte header,
  // which gives the cut-short message.
  const struct {
    const char* what;
    std::string bytes;
    const char* why;
  } cases[] = {
      {"cut short", good.substr(0, 20), "damaged: its API set schema is cut short"},
      {"another version", otherVersion, "its API set schema is of version 2, not 6"},
      {"too many sets", tooMany, "damaged: its API set schema claims 100000 sets"},
      {"entries outside", entriesOutside, "damaged: its API set entries run past the end of the schema"},
      {"a name outside", nameOutside, "damaged: API set 1 has a name that cannot be read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string why;
    EXPECT_FALSE(ReadApiSetSchema(ApiSetDll(c.bytes), &why));
    EXPECT_EQ(why, c.why);
  }
  std::string why;
  TestPeOptions options;
  // A test PE built with default options has no .apiset section.
  const PeFile plain = ReadPeBytes(MakeTestPe(options).bytes).file;
  EXPECT_FALSE(ReadApiSetSchema(plain, &why));
  EXPECT_EQ(why, "it has no .apiset section");
}

}  // namespace
