/*
 * Tests ReadMainIcon on files that MakeTestPe builds from chosen resources. FileOf builds and
 * reads such a file. IconOf also reads its resource tree and the icon, and the .ico bytes are
 * compared with what TestIcoFile makes of the same images. The cases cover languages, which group
 * counts as the main one, the image language picked, missing and damaged groups, and the bound on
 * images.
 */
#include "pe/pe_icon.h"

#include <gtest/gtest.h>

#include "pe/test_pe.h"

namespace {

// EXPECT is used rather than ASSERT because gtest's ASSERT macros only work in functions returning
// void.
PeFile FileOf(const std::vector<TestResource>& resources) {
  TestPeOptions options;
  options.resources = resources;
  PeReading reading = ReadPeBytes(MakeTestPe(options).bytes);
  EXPECT_EQ(reading.problem, PeProblem::kNone) << reading.why;
  return reading.file;
}

// The file is a local kept alive while ReadMainIcon runs, and the tree it is given is read from
// that same file.
std::optional<ProgramIcon> IconOf(const std::vector<TestResource>& resources, std::string* why) {
  const PeFile file = FileOf(resources);
  return ReadMainIcon(file, ReadResourceTree(file), why);
}

// The resources of one icon group and its images, the group in groupLanguage, the images in
// imageLanguage.
std::vector<TestResource> GroupAndImages(const PeResourceName& group, const std::vector<TestIconImage>& images,
                                         std::uint16_t groupLanguage, std::uint16_t imageLanguage) {
  // The images are pushed before the group. SaysWhatIsMissingOrDamaged relies on this order when
  // it erases index 1, which is image 2.
  std::vector<TestResource> resources;
  for (const TestIconImage& image : images) {
    resources.push_back({ResourceId(kResourceIcon), ResourceId(image.id), imageLanguage, image.bytes});
  }
  resources.push_back({ResourceId(kResourceGroupIcon), group, groupLanguage, TestIconGroup(images)});
  return resources;
}

// Three images numbered 1 to 3. The 256-pixel one is a PNG, so both image kinds reach the .ico.
const std::vector<TestIconImage> kImages = {{16, 1, TestBmpImage(16, 0xD02020)},
                                            {32, 2, TestBmpImage(32, 0x20D020)},
                                            {256, 3, TestPngImage(256, 0x2020D0)}};

// The .ico file holds the group's images as they are, PNG included, with the group's entries:
// the same bytes icotool would make of them; in any pair of languages.
TEST(ReadMainIcon, PutsTheGroupAndItsImagesTogetherInAnyLanguages) {
  // The pairs cover equal languages (English, United States), a neutral group, a Russian image
  // under an English group, and neutral images under a German group. Every pair must still give
  // the same .ico.
  const struct {
    std::uint16_t groupLanguage;
    std::uint16_t imageLanguage;
  } cases[] = {{0x409, 0x409}, {0x000, 0x409}, {0x409, 0x419}, {0x407, 0x000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.groupLanguage) + " " + std::to_string(c.imageLanguage));
    std::string why;
    const std::optional<ProgramIcon> icon =
        IconOf(GroupAndImages(ResourceText("MAINICON"), kImages, c.groupLanguage, c.imageLanguage), &why);
    ASSERT_TRUE(icon) << why;
    EXPECT_TRUE(IsSameBytes(icon->ico, TestIcoFile(kImages)));
    EXPECT_EQ(icon->groupLanguage, c.groupLanguage);
    EXPECT_TRUE(icon->missingIds.empty());
    ASSERT_EQ(icon->images.size(), 3u);
    // The PNG image reads as 256 by 256, the size an entry's zero byte stands for.
    EXPECT_EQ(icon->images[2].width, 256);
    EXPECT_EQ(icon->images[2].height, 256);
    EXPECT_TRUE(icon->images[2].isPng);
    EXPECT_FALSE(icon->images[0].isPng);
    EXPECT_EQ(icon->images[0].bitCount, 32);
    EXPECT_EQ(icon->images[1].size, kImages[1].bytes.size());
  }
}

// The first group the directory stores is the main icon: named groups come first, then the
// numbered ones; an unsorted directory is taken in its own order, as EnumResourceNames does.
TEST(ReadMainIcon, TakesTheFirstGroupStored) {
  // red is image 1 and blue is image 2, so the bytes in the .ico show which group was taken.
  const TestIconImage red{16, 1, TestBmpImage(16, 0xFF0000)}, blue{16, 2, TestBmpImage(16, 0x0000FF)};
  const struct {
    const char* what;
    std::vector<std::pair<PeResourceName, TestIconImage>> groups;
    const char* chosen;
  } cases[] = {
      {"a name before a number", {{ResourceText("APPICON"), red}, {ResourceId(1), blue}}, "APPICON"},
      {"names in their sorted order", {{ResourceText("AAA"), red}, {ResourceText("ZZZ"), blue}}, "AAA"},
      {"numbers rising", {{ResourceId(1), red}, {ResourceId(7), blue}}, "#1"},
      {"an unsorted directory", {{ResourceId(9), blue}, {ResourceId(2), red}}, "#9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Both images exist in English (United States), so every group finds its image and only the
    // choice of group differs.
    std::vector<TestResource> resources = {{ResourceId(kResourceIcon), ResourceId(1), 0x409, red.bytes},
                                           {ResourceId(kResourceIcon), ResourceId(2), 0x409, blue.bytes}};
    for (const auto& [name, image] : c.groups) {
      resources.push_back({ResourceId(kResourceGroupIcon), name, 0x409, TestIconGroup({image})});
    }
    std::string why;
    const std::optional<ProgramIcon> icon = IconOf(resources, &why);
    ASSERT_TRUE(icon) << why;
    // A numbered group is described as "#" followed by its number. In the unsorted case the stored
    // 9 wins over the lower 2.
    EXPECT_EQ(DescribeResourceName(icon->group), c.chosen);
    // The .ico must be built from the first group listed, which the cases store first.
    EXPECT_TRUE(IsSameBytes(icon->ico, TestIcoFile({c.groups[0].second})));
  }
}

// When images exist in several languages, those of the group's own language are taken.
TEST(ReadMainIcon, PrefersImagesOfTheGroupsLanguage) {
  // Both images carry number 1 and differ only in language and colour.
  const TestIconImage german{16, 1, TestBmpImage(16, 0x111111)}, english{16, 1, TestBmpImage(16, 0x222222)};
  std::vector<TestResource> resources = {{ResourceId(kResourceIcon), ResourceId(1), 0x407, german.bytes},
                                         {ResourceId(kResourceIcon), ResourceId(1), 0x409, english.bytes},
                                         {ResourceId(kResourceGroupIcon), ResourceId(1), 0x407, TestIconGroup({german})}};
  std::string why;
  std::optional<ProgramIcon> icon = IconOf(resources, &why);
  ASSERT_TRUE(icon) << why;
  EXPECT_TRUE(IsSameBytes(icon->ico, TestIcoFile({german})));
  // Switching the group to English makes the English image win, so the group's language is what
  // decides.
  resources[2].language = 0x409;
  icon = IconOf(resources, &why);
  ASSERT_TRUE(icon) << why;
  EXPECT_TRUE(IsSameBytes(icon->ico, TestIcoFile({english})));
}

// A group naming an image the file lacks: the rest are taken and the missing one named; when
// none is there, or the group is damaged, there is no icon and the reason says why.
TEST(ReadMainIcon, SaysWhatIsMissingOrDamaged) {
  std::string why;
  // Index 1 of this list is image 2, because GroupAndImages stores the images first.
  std::vector<TestResource> partly = GroupAndImages(ResourceId(1), kImages, 0x409, 0x409);
  partly.erase(partly.begin() + 1);  // image 2
  std::optional<ProgramIcon> icon = IconOf(partly, &why);
  ASSERT_TRUE(icon) << why;
  EXPECT_EQ(icon->missingIds, std::vector<std::uint16_t>{2});
  EXPECT_TRUE(IsSameBytes(icon->ico, TestIcoFile({kImages[0], kImages[2]})));

  // Image 1 and the given group, both in the neutral language, so only the group's bytes vary
  // between cases.
  auto groupOnly = [](const std::string& group) {
    return std::vector<TestResource>{{ResourceId(kResourceIcon), ResourceId(1), 0, kImages[0].bytes},
                                     {ResourceId(kResourceGroupIcon), ResourceId(1), 0, group}};
  };
  // Byte 2 is the low byte of the type field; 2 marks a group of cursors.
  std::string wrongType = TestIconGroup({kImages[0]});
  wrongType[2] = 2;
  // Byte 4 is the low byte of the count. A claim of 9 with one entry present yields one image and
  // an empty why.
  std::string manyEntries = TestIconGroup({kImages[0]});
  manyEntries[4] = 9;
  const struct {
    const char* what;
    std::vector<TestResource> resources;
    const char* why;
    std::size_t images;
  } cases[] = {
      {"no icon at all", {{ResourceId(kResourceVersion), ResourceId(1), 0, "v"}}, "the program has no icon", 0},
      {"images all missing", {{ResourceId(kResourceGroupIcon), ResourceId(1), 0, TestIconGroup(kImages)}},
       "its icon group names no image that is there", 0},
      {"an image of no bytes",
       {{ResourceId(kResourceIcon), ResourceId(5), 0, ""},
        {ResourceId(kResourceGroupIcon), ResourceId(1), 0, TestIconGroup({{16, 5, ""}})}},
       "its icon group names no image that is there", 0},
      {"a group cut short", groupOnly(TestIconGroup({kImages[0]}).substr(0, 4)), "damaged: its icon group is cut short", 0},
      {"a group of cursors", groupOnly(wrongType), "damaged: its icon group is no group of icons", 0},
      {"a group of no images", groupOnly(TestIconGroup({})), "its icon group holds no image", 0},
      {"a count larger than the group", groupOnly(manyEntries), "", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // why is cleared because a successful read leaves it as it was.
    why.clear();
    icon = IconOf(c.resources, &why);
    EXPECT_EQ(why, c.why);
    EXPECT_EQ(icon ? icon->images.size() : 0u, c.images);
  }
}

// A group of 300 entries, all naming one image: 256 are taken.
TEST(ReadMainIcon, TakesAtMostTheImageBound) {
  // 300 entries all name image 1, so only kIconImageLimit caps the count. The .ico stays far below
  // its size bound.
  std::vector<TestIconImage> images(300, {16, 1, kImages[0].bytes});
  std::string why;
  const std::optional<ProgramIcon> icon =
      IconOf({{ResourceId(kResourceIcon), ResourceId(1), 0, kImages[0].bytes},
              {ResourceId(kResourceGroupIcon), ResourceId(1), 0, TestIconGroup(images)}}, &why);
  ASSERT_TRUE(icon) << why;
  EXPECT_EQ(icon->images.size(), kIconImageLimit);
}

}  // namespace
