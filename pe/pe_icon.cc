/*
 * Builds an .ico file from a program's first icon group. It reads the group's header and entries,
 * then finds each RT_ICON image by its number, preferring the group's language. Images that are
 * missing, empty or over the bounds are set aside in missingIds. The rest go out as ICONDIR, one
 * 16-byte entry per image, and then the images. A first loop collects the entries, a second
 * fetches and checks the images, and a last pass lays out the offsets. Every failure sets *why.
 */
#include "pe/pe_icon.h"

#include <utility>

#include "pe/le_bytes.h"

namespace {

// A group header is reserved, type and count, two bytes each. A group entry is the eight bytes an
// .ico entry shares, a 4-byte size, and the 2-byte image number at offset 12. An .ico entry swaps
// that number for a 4-byte file offset, which makes it 16 bytes.
constexpr std::uint64_t kGroupHeaderSize = 6;
constexpr std::uint64_t kGroupEntrySize = 14;
constexpr std::size_t kIcoEntrySize = 16;
// The literal holds eight signature bytes plus a terminating zero. Comparisons use only the first
// eight.
constexpr char kPngSignature[] = "\x89PNG\r\n\x1a\n";

// Writes little-endian, low byte first, as .ico fields are stored.
void PutU16(std::string* bytes, std::uint32_t value) {
  *bytes += static_cast<char>(value & 0xFF);
  *bytes += static_cast<char>((value >> 8) & 0xFF);
}

// The low 16 bits go first, so the four bytes come out little-endian.
void PutU32(std::string* bytes, std::uint32_t value) {
  PutU16(bytes, value & 0xFFFF);
  PutU16(bytes, value >> 16);
}

// One entry of the group: the first eight bytes, which an .ico entry repeats, and the image's
// number.
struct GroupEntry {
  std::string head;  // width, height, colours, reserved, planes, bit count
  std::uint16_t id = 0;
};

}  // namespace

std::optional<ProgramIcon> ReadMainIcon(const PeFile& file, const PeResourceTree& tree, std::string* why) {
  const std::vector<PeResourceName> groups = NamesOfType(tree, kResourceGroupIcon);
  if (groups.empty()) {
    *why = "the program has no icon";
    return std::nullopt;
  }
  ProgramIcon icon;
  // The first name NamesOfType gives is taken as the main group.
  icon.group = groups.front();
  const std::optional<PeResource> group = ChooseLanguage(FindResources(tree, kResourceGroupIcon, icon.group));
  const std::optional<std::string> bytes = group ? ResourceBytes(file, *group) : std::nullopt;
  if (!bytes) {
    *why = "damaged: its icon group lies outside the file";
    return std::nullopt;
  }
  icon.groupLanguage = group->language;
  // reserved is read only so that a header under six bytes fails here. Its value is not checked.
  std::uint16_t reserved = 0, type = 0, count = 0;
  if (!ReadU16(*bytes, 0, &reserved) || !ReadU16(*bytes, 2, &type) || !ReadU16(*bytes, 4, &count)) {
    *why = "damaged: its icon group is cut short";
    return std::nullopt;
  }
  // Type 1 marks icons; a group of cursors writes 2 and is refused.
  if (type != 1) {
    *why = "damaged: its icon group is no group of icons";
    return std::nullopt;
  }
  // The entries that the group's bytes hold, up to the bound.
  std::vector<GroupEntry> entries;
  // The loop stops at the claimed count, at kIconImageLimit entries, or at the first entry the
  // bytes cannot hold. For example, a 20-byte group that claims 9 entries yields one entry (6 + 14
  // = 20), with no error.
  for (std::uint64_t i = 0; i < count && entries.size() < kIconImageLimit; ++i) {
    const std::uint64_t at = kGroupHeaderSize + kGroupEntrySize * i;
    if (!IsWithin(bytes->size(), at, kGroupEntrySize)) break;
    GroupEntry entry;
    entry.head = bytes->substr(static_cast<std::size_t>(at), 8);
    // The result is not checked, since the IsWithin test above already covers bytes at + 12 to at
    // + 14.
    ReadU16(*bytes, at + 12, &entry.id);
    entries.push_back(entry);
  }
  // A count of zero is reported as an empty group. Entries claimed but not held mean the group was
  // cut.
  if (entries.empty()) {
    *why = count == 0 ? "its icon group holds no image" : "damaged: its icon group is cut short";
    return std::nullopt;
  }
  std::vector<std::pair<const GroupEntry*, std::string>> images;  // the entry and its image
  // The running .ico size starts at the 6-byte header. An image that would push it past
  // kIcoFileLimit is counted missing, but later, smaller images may still fit.
  std::size_t total = kGroupHeaderSize;
  for (const GroupEntry& entry : entries) {
    const std::optional<PeResource> resource =
        ChooseLanguage(FindResources(tree, kResourceIcon, ResourceId(entry.id)), icon.groupLanguage);
    std::optional<std::string> image = resource ? ResourceBytes(file, *resource) : std::nullopt;
    if (!image || image->empty() || image->size() > kIconImageSizeLimit ||
        total + kIcoEntrySize + image->size() > kIcoFileLimit) {
      icon.missingIds.push_back(entry.id);
      continue;
    }
    total += kIcoEntrySize + image->size();
    IcoImage described;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(entry.head[i]); };
    // A width or height byte of 0 stands for 256 pixels.
    described.width = byte(0) == 0 ? 256 : byte(0);
    described.height = byte(1) == 0 ? 256 : byte(1);
    described.bitCount = byte(6) | (byte(7) << 8);
    described.id = entry.id;
    // An image shorter than eight bytes compares unequal, so it is not a PNG.
    described.isPng = image->compare(0, 8, kPngSignature, 8) == 0;
    described.size = image->size();
    icon.images.push_back(described);
    // The pointer into entries stays valid because entries does not change after the first loop.
    images.emplace_back(&entry, std::move(*image));
  }
  if (images.empty()) {
    *why = "its icon group names no image that is there";
    return std::nullopt;
  }
  // ICONDIR, one ICONDIRENTRY for each image with the image's place in the file, the images.
  PutU16(&icon.ico, 0);
  PutU16(&icon.ico, 1);
  PutU16(&icon.ico, static_cast<std::uint32_t>(images.size()));
  // The first image starts after the header and all entries. With three images that is 6 + 3 × 16
  // = 54.
  std::size_t offset = kGroupHeaderSize + kIcoEntrySize * images.size();
  for (const auto& [entry, image] : images) {
    icon.ico += entry->head;
    PutU32(&icon.ico, static_cast<std::uint32_t>(image.size()));
    // The cast cannot truncate: every offset stays below kIcoFileLimit, which is under 2^32.
    PutU32(&icon.ico, static_cast<std::uint32_t>(offset));
    offset += image.size();
  }
  // Images are appended in the same order as their entries, so each offset written above points at
  // its own image.
  for (const auto& taken : images) icon.ico += taken.second;
  return icon;
}
