// A program's main icon as Windows shows it: its first icon group (RT_GROUP_ICON) in the order
// the resource directory stores the groups, and that group's images (RT_ICON) found by their
// number in any language, put together as the bytes of an .ico file.
//
// Which group: Explorer shows icon index 0 of a program file, and ExtractIcon and
// PrivateExtractIcons count the icon groups in the order EnumResourceNames gives them, which is
// the order the resource directory stores its entries (nothing sorts them again). A directory
// holds its named entries first, then its numbered ones, each sorted (names by their upper-case
// text, numbers rising), and resource compilers write them so: the first group is the first
// name in that order or, when no group has a name, the lowest number. A directory that is not
// sorted is taken in its own order, as EnumResourceNames takes it.
// Which language: the group's, then the one FindResource takes on an English Windows (neutral,
// English (United States), any English, the first stored). Delphi programs often keep the group
// and its images in different languages; Windows still finds each image by its number.
#ifndef QUILLON_PE_PE_ICON_H_
#define QUILLON_PE_PE_ICON_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pe/pe_file.h"
#include "pe/pe_resources.h"

// The most images taken of one group, the largest image taken, and the largest .ico file made.
inline constexpr std::size_t kIconImageLimit = 256;
inline constexpr std::size_t kIconImageSizeLimit = std::size_t{16} << 20;
inline constexpr std::size_t kIcoFileLimit = std::size_t{64} << 20;

// One image of the .ico file, as the group describes it.
struct IcoImage {
  int width = 0;        // 256 where the group writes 0
  int height = 0;
  int bitCount = 0;
  std::uint16_t id = 0; // its RT_ICON number
  bool isPng = false;   // a PNG image, kept as it is
  std::size_t size = 0; // its bytes
};

// The main icon read.
struct ProgramIcon {
  std::string ico;                      // the bytes of the .ico file
  std::vector<IcoImage> images;         // in the group's order, those found
  PeResourceName group;                 // the group taken
  std::uint16_t groupLanguage = 0;
  std::vector<std::uint16_t> missingIds;  // images the group names that the file lacks or
                                          // cannot give
};

// Returns the program's main icon; nothing, with *why set, when it has none ("the program has
// no icon"), when none of the group's images is there ("its icon group names no image that is
// there") or when the group is damaged ("damaged: ...").
std::optional<ProgramIcon> ReadMainIcon(const PeFile& file, const PeResourceTree& tree, std::string* why);

#endif  // QUILLON_PE_PE_ICON_H_
