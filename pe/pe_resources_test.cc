/*
 * Tests ReadResourceTree and the lookups on images from MakeTestPe. Some images are built from a
 * list of resources: type, name, language and data. Others carry raw tree bytes placed as the
 * resource section. Each test reads the tree back and checks the order stored, name matching,
 * language choice and byte extraction. It also checks that hand-made cyclic, deep, fanned-out or
 * cut trees end with the first damage named. A last sweep changes bytes of a good tree.
 */
#include "pe/pe_resources.h"

#include <gtest/gtest.h>

#include <utility>

#include "pe/test_pe.h"

namespace {

PeFile FileOf(const std::string& bytes) {
  PeReading reading = ReadPeBytes(bytes);
  EXPECT_EQ(reading.problem, PeProblem::kNone) << reading.why;
  return reading.file;
}

// The given bytes become the resource tree as they stand, so offsets inside them are relative to
// the tree's start.
PeFile FileWithTree(const std::string& tree) {
  TestPeOptions options;
  options.resourceTree = tree;
  return FileOf(MakeTestPe(options).bytes);
}

std::string Describe(const PeResource& r) {
  return DescribeResourceName(r.type) + "/" + DescribeResourceName(r.name) + "/" + std::to_string(r.language);
}

TEST(ReadResourceTree, ReadsEveryResourceInTheStoredOrder) {
  TestPeOptions options;
  // Each entry is type, name, language and data bytes. The DATA/CAFE pair shares a type and name
  // and differs only in language.
  options.resources = {{ResourceId(kResourceGroupIcon), ResourceText("MAINICON"), 0x409, "group"},
                       {ResourceId(kResourceGroupIcon), ResourceId(2), 0, "second"},
                       {ResourceText("DATA"), ResourceText("CAFE"), 0x407, "de"},
                       {ResourceText("DATA"), ResourceText("CAFE"), 0x409, "en"},
                       {ResourceId(kResourceVersion), ResourceId(1), 0x409, "version bytes"}};
  const PeFile file = FileOf(MakeTestPe(options).bytes);
  const PeResourceTree tree = ReadResourceTree(file);
  EXPECT_EQ(tree.damage, "");
  std::vector<std::string> described;
  for (const PeResource& resource : tree.resources) described.push_back(Describe(resource));
  // Languages print in decimal: 0x409 is 1033 and 0x407 is 1031.
  EXPECT_EQ(described, (std::vector<std::string>{"#14/MAINICON/1033", "#14/#2/0", "DATA/CAFE/1031",
                                                 "DATA/CAFE/1033", "#16/#1/1033"}));
  const std::vector<PeResourceName> groups = NamesOfType(tree, kResourceGroupIcon);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(DescribeResourceName(groups[0]), "MAINICON");
  // The type DATA is a text, so asking for the number 0 finds nothing, even though the name would
  // match without case.
  const std::vector<PeResource> data = FindResources(tree, 0, ResourceText("cafe"));
  EXPECT_TRUE(data.empty()) << "a text type is not the number 0";
  // Resource 3 is DATA/CAFE in 0x409, whose data are "en".
  EXPECT_EQ(ResourceBytes(file, tree.resources[3]), "en");
  EXPECT_EQ(VersionResourceBytes(file, tree), "version bytes");
  // An RVA near the top of the range cannot map into the file, so no bytes come back.
  EXPECT_EQ(ResourceBytes(file, {ResourceId(1), ResourceId(1), 0, 0x7FFFFFF0u, 4}), std::nullopt);
}

TEST(ReadResourceTree, ReadsUtf16NamesAndComparesThemWithoutCase) {
  TestPeOptions options;
  options.resources = {{ResourceId(10), ResourceText("MyData"), 0, "x"}};
  TestPe pe = MakeTestPe(options);
  // The builder writes "MyData" as six UTF-16 units; make its "a" an "é" (U+00E9).
  const std::string units = std::string("M\0y\0D\0a\0", 8);
  const std::size_t at = pe.bytes.find(units, pe.resourceSection);
  ASSERT_NE(at, std::string::npos);
  pe.bytes[at + 6] = '\xE9';
  const PeResourceTree tree = ReadResourceTree(FileOf(pe.bytes));
  ASSERT_EQ(tree.resources.size(), 1u);
  EXPECT_EQ(tree.resources[0].name.text, "MyD\xC3\xA9ta");
  EXPECT_EQ(FindResources(tree, 10, ResourceText("MYD\xC3\xA9TA")).size(), 1u);
  // Only A-Z are folded, so the é bytes must match exactly while the ASCII letters may differ in
  // case.
  EXPECT_EQ(FindResources(tree, 10, ResourceText("myd\xC3\xA9ta")).size(), 1u);
  // é is not folded to a, so the plain ASCII spelling does not match.
  EXPECT_EQ(FindResources(tree, 10, ResourceText("mydata")).size(), 0u);
}

TEST(ChooseLanguage, TakesTheLanguageAnEnglishWindowsTakes) {
  auto in = [](std::vector<std::uint16_t> languages) {
    std::vector<PeResource> resources;
    for (std::uint16_t language : languages) resources.push_back({ResourceId(3), ResourceId(1), language, 0, 0});
    return resources;
  };
  const struct {
    std::vector<std::uint16_t> languages;
    std::optional<std::uint16_t> wanted;
    std::uint16_t chosen;
  } cases[] = {
      {{0x407, 0x409, 0x000}, std::nullopt, 0x000},
      {{0x407, 0x809, 0x409}, std::nullopt, 0x409},
      {{0x407, 0x809}, std::nullopt, 0x809},
      {{0x419, 0x407}, std::nullopt, 0x419},
      {{0x409, 0x419}, 0x419, 0x419},
      {{0x409, 0x000}, 0x407, 0x000},
  };
  for (const auto& c : cases) {
    const std::optional<PeResource> chosen = ChooseLanguage(in(c.languages), c.wanted);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->language, c.chosen);
  }
  EXPECT_FALSE(ChooseLanguage({}));
}

// Trees made by hand that no resource compiler writes: each ends, keeps what it could read, and
// names the damage.
TEST(ReadResourceTree, EndsOnTreesThatPointBackOrFanOut) {
  // A directory of entries, each a name (or number) and where it leads.
  auto entries = [](const std::vector<std::pair<std::uint32_t, std::uint32_t>>& list) {
    // A 16-byte header with its count of numbered entries at +14 and no named ones, followed by
    // 8-byte (name, target) entries. A one-entry directory is 0x18 bytes, so consecutive ones
    // start at 0x18, 0x30 and 0x48.
    std::string bytes(16, '\0');
    PokeU16(&bytes, 14, static_cast<std::uint16_t>(list.size()));
    for (const auto& [id, target] : list) {
      std::string entry(8, '\0');
      PokeU32(&entry, 0, id);
      PokeU32(&entry, 4, target);
      bytes += entry;
    }
    return bytes;
  };
  // A directory of count entries, each naming id and leading to target.
  auto directory = [&](std::uint16_t count, std::uint32_t id, std::uint32_t target) {
    return entries(std::vector<std::pair<std::uint32_t, std::uint32_t>>(count, {id, target}));
  };
  const std::uint32_t sub = 0x80000000u;
  // A data entry at 0x100 whose data are its own first four bytes.
  auto withData = [](std::string tree) {
    tree.resize(0x100, '\0');
    std::string entry(16, '\0');
    // kTestResourceRva is the tree's RVA, so this entry's data are the entry's own first four
    // bytes.
    PokeU32(&entry, 0, kTestResourceRva + 0x100);
    PokeU32(&entry, 4, 4);
    return tree + entry;
  };
  const struct {
    const char* what;
    std::string tree;
    std::size_t resources;
    const char* damage;
  } cases[] = {
      {"a type pointing at the root", withData(directory(1, 3, sub | 0)), 0,
       "damaged: its resource tree points back at itself"},
      {"a name pointing at its own directory",
       withData(directory(1, 3, sub | 0x18) + directory(1, 1, sub | 0x18)), 0,
       "damaged: its resource tree points back at itself"},
      {"a language pointing at the root",
       withData(directory(1, 3, sub | 0x18) + directory(1, 1, sub | 0x30) + directory(2, 0x409, sub | 0)), 0,
       "damaged: its resource tree points back at itself"},
      {"a fourth level",
       withData(directory(1, 3, sub | 0x18) + directory(1, 1, sub | 0x30) + directory(1, 0x409, sub | 0x48) +
                directory(1, 0, 0x100)),
       0, "damaged: its resource tree goes deeper than three levels"},
      {"a type leading to data", withData(directory(1, 3, 0x100)), 0,
       "damaged: a resource type leads to no directory"},
      {"a directory outside", withData(directory(1, 3, sub | 0x7FFFFFF0u)), 0,
       "damaged: a resource directory lies outside the file"},
      {"a directory cut short",
       (directory(1, 3, sub | 0x1F0) + std::string(0x1F0 - 0x18, '\0')) + std::string(16, '\0').replace(14, 1, "\x05"), 0,
       "damaged: a resource directory runs past the end of the file"},
      {"a text name outside", withData(directory(1, 0x80000000u | 0x7FFFFF00u, sub | 0)), 0,
       "damaged: a resource name lies outside the file"},
      {"a data entry outside",
       withData(directory(1, 3, sub | 0x18) + directory(1, 1, sub | 0x30) + directory(1, 0x409, 0x7FFFFFF0u)), 0,
       "damaged: a resource's data entry lies outside the file"},
      {"a good one beside a cycle",
       withData(directory(1, 3, sub | 0x18) + directory(1, 1, sub | 0x30) + entries({{0x409, 0x100}, {0x407, sub | 0}})), 1,
       "damaged: its resource tree points back at itself"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const PeResourceTree tree = ReadResourceTree(FileWithTree(c.tree));
    EXPECT_EQ(tree.resources.size(), c.resources);
    EXPECT_EQ(tree.damage, c.damage);
  }
}

// Every entry of a fanned-out tree leads to the same directory below: 65535 types, each of
// the same 65535 names, would be four billion resources; the entry bound ends it.
TEST(ReadResourceTree, TheEntryBoundEndsAFannedOutTree) {
  // The root holds 0xFFFF types, all leading to one names directory placed right after the root's
  // entries.
  std::string tree(16, '\0');
  PokeU16(&tree, 14, 0xFFFF);
  for (std::uint32_t i = 0; i < 0xFFFF; ++i) {
    std::string entry(8, '\0');
    PokeU32(&entry, 0, i);
    PokeU32(&entry, 4, 0x80000000u | static_cast<std::uint32_t>(16 + 8 * 0xFFFF));
    tree += entry;
  }
  const std::uint32_t names = static_cast<std::uint32_t>(tree.size());
  // The names directory has 0xFFFF entries, all leading to one languages directory holding one
  // entry.
  const std::uint32_t languages = names + 16 + 8 * 0xFFFF;
  tree += std::string(16, '\0');
  PokeU16(&tree, names + 14, 0xFFFF);
  for (std::uint32_t i = 0; i < 0xFFFF; ++i) {
    std::string entry(8, '\0');
    PokeU32(&entry, 0, i);
    PokeU32(&entry, 4, 0x80000000u | languages);
    tree += entry;
  }
  tree += std::string(16, '\0');
  PokeU16(&tree, languages + 14, 1);
  tree += std::string(8, '\0');
  const PeResourceTree read = ReadResourceTree(FileWithTree(tree));
  // Trace: the root charges 65535, the first type's names directory is clamped to 1, and that
  // name's languages directory is clamped to 0. Every later type reads 0 names, so no data entry
  // is reached.
  EXPECT_EQ(read.damage, "damaged: its resource tree has more than 65536 entries");
  EXPECT_TRUE(read.resources.empty());
}

TEST(ReadResourceTree, EveryByteOfTheTreeIsSafe) {
  TestPeOptions options;
  options.resources = {{ResourceId(kResourceGroupIcon), ResourceText("MAINICON"), 0x409, "group"},
                       {ResourceId(kResourceIcon), ResourceId(1), 0x409, "icon"},
                       {ResourceId(kResourceVersion), ResourceId(1), 0, "version"}};
  const TestPe good = MakeTestPe(options);
  // The first 0x100 bytes of the resource section are changed, each to four values, in turn.
  for (std::size_t at = good.resourceSection; at < good.resourceSection + 0x100; ++at) {
    for (char value : {'\0', '\xFF', '\x80', '\x10'}) {
      std::string bytes = good.bytes;
      bytes[at] = value;
      const PeFile file = FileOf(bytes);
      const PeResourceTree tree = ReadResourceTree(file);
      EXPECT_LE(tree.resources.size(), kResourceEntryLimit);
      // Only the bound on the count is checked; the version bytes just need to come back without
      // the call failing.
      VersionResourceBytes(file, tree);
    }
  }
}

}  // namespace
