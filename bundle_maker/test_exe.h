// Windows programs built by the tests themselves with mingw-w64 and windres, with or without an
// icon of several sizes and a version resource, and a look at the pixels of PNG files.
#ifndef QUILLON_BUNDLE_MAKER_TEST_EXE_H_
#define QUILLON_BUNDLE_MAKER_TEST_EXE_H_

#include <string>
#include <vector>

// What a test program carries.
struct TestExeOptions {
  std::vector<int> iconSizes;       // the sizes of its one icon group; none: no icon
  bool secondIconGroup = false;     // a later icon group (name 7) in another colour
  std::string productVersion;       // the string table's ProductVersion; "" leaves it out
  std::string fileVersion;          // the string table's FileVersion; "" leaves it out
  std::string fixedVersion;         // "a,b,c,d" for the fixed part; "" leaves the whole
                                    // version resource out when both texts are "" too
};

// The colours of the test icons: each image's background tells its size apart, its top-left
// quadrant is kTestIconMark; the second group is all kSecondGroupColour.
inline constexpr char kTestIconMark[] = "#D02020";
inline constexpr char kSecondGroupColour[] = "#2040D0";

// Returns the background colour, as "#RRGGBB", of the test icon image of size.
std::string TestIconBackground(int size);

// Returns why test programs cannot be built here (a missing tool), or "".
std::string MissingForTestExe();

// Builds folder/name.exe as options say; returns its path, or "" when a step failed.
std::string BuildTestExe(const std::string& folder, const std::string& name,
                         const TestExeOptions& options);

// Returns the colour of the pixel at x, y of a PNG file as "#RRGGBB" (read with ImageMagick),
// or "" when it cannot be read.
std::string PixelOf(const std::string& png, int x, int y);

// Returns "WIDTHxHEIGHT" of a PNG file, or "" when it cannot be read.
std::string SizeOf(const std::string& png);

#endif  // QUILLON_BUNDLE_MAKER_TEST_EXE_H_
