// For the tests: Windows program files made in memory, byte by byte, with the tables the
// reader reads (imports, delay-load imports, resources), so that each malformed or unusual
// case is one change to a good file; and the icon images (BMP and PNG) and .ico files they hold.
#ifndef QUILLON_PE_TEST_PE_H_
#define QUILLON_PE_TEST_PE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pe/pe_headers.h"
#include "pe/pe_resources.h"

// Where the made file lays its parts out.
inline constexpr std::uint32_t kTestLfanew = 0x80;
inline constexpr std::uint32_t kTestResourceRva = 0x1000;  // the resource section comes first
inline constexpr std::uint32_t kTestFileAlignment = 0x200;
inline constexpr std::uint64_t kTestImageBase32 = 0x400000;

// One imported DLL and its functions ("#7" imports by ordinal 7).
struct TestImport {
  std::string dll;
  std::vector<std::string> functions;
};

// One resource, stored in the order given (types, and names within a type, in the order they
// first appear).
struct TestResource {
  PeResourceName type;
  PeResourceName name;
  std::uint16_t language = 0;
  std::string bytes;
};

// What the made file holds.
struct TestPeOptions {
  std::uint16_t machine = kMachineX86_64;
  bool pe32Plus = true;
  bool dll = false;
  std::uint16_t subsystem = kSubsystemGui;
  std::vector<TestImport> imports;
  std::vector<TestImport> delayImports;
  bool addressDelayDescriptors = false;  // old delay-load descriptors holding addresses
  std::vector<TestResource> resources;
  std::string resourceTree;  // when not empty: the resource section's bytes as they are, laid at
                             // kTestResourceRva (for trees no well-formed file has)
};

// The file made, and where its parts lie (file offsets).
struct TestPe {
  std::string bytes;
  std::size_t optionalHeader = 0;
  std::size_t sectionTable = 0;
  std::size_t resourceSection = 0;  // the resource tree's start
  std::size_t importSection = 0;    // the start of the section of the import tables
  std::uint32_t importSectionRva = 0;
};

// Returns the file options describe.
TestPe MakeTestPe(const TestPeOptions& options);

// Returns the bytes of a resource tree of resources (as MakeTestPe lays it out at rva).
std::string MakeResourceTree(const std::vector<TestResource>& resources, std::uint32_t rva);

// One image of an icon group or .ico file.
struct TestIconImage {
  int size = 16;       // width and height
  std::uint16_t id = 1;
  std::string bytes;   // the image: TestBmpImage or TestPngImage
};

// Returns a 32-bit BMP icon image (BITMAPINFOHEADER, pixels, mask) of size, all of colour 0xRRGGBB.
std::string TestBmpImage(int size, std::uint32_t colour);

// Returns a PNG image (RGBA, stored without compression) of size, all of colour 0xRRGGBB.
std::string TestPngImage(int size, std::uint32_t colour);

// Returns three icon images, each of one colour: 16 (BMP, 0xC03030, ID 1), 32 (BMP, 0x30C030,
// ID 2) and 256 (PNG, 0x3030C0, ID 3).
std::vector<TestIconImage> ThreeTestIconImages();

// Returns the bytes of an RT_GROUP_ICON resource naming the images by their id.
std::string TestIconGroup(const std::vector<TestIconImage>& images);

// Returns the bytes of an .ico file holding the images.
std::string TestIcoFile(const std::vector<TestIconImage>& images);

// Returns the resource name of a text.
PeResourceName ResourceText(const std::string& text);

// Writes a little-endian number into bytes at `at` (which must lie within them).
void PokeU16(std::string* bytes, std::size_t at, std::uint16_t value);
void PokeU32(std::string* bytes, std::size_t at, std::uint32_t value);

// Succeeds when actual holds the bytes of expected; else says where they first differ, rather
// than printing both.
::testing::AssertionResult IsSameBytes(const std::string& actual, const std::string& expected);

#endif  // QUILLON_PE_TEST_PE_H_
