/*
 * Walks a PE file's resource tree, three levels of type, name and language, and collects each leaf
 * data entry as a PeResource in the order stored. A TreeReading carries the shared state: the
 * tree's RVA, the tree being built, and a running count of directory entries. That count is
 * charged by every directory read and bounds the whole walk. NoteDamage keeps only the first
 * problem, and reading goes on past it. The lookup functions then filter the collected list by
 * type and name, pick one language, and copy a resource's bytes.
 */
#include "pe/pe_resources.h"

#include <set>

#include "pe/le_bytes.h"
#include "pe/pe_text.h"

namespace {

// In a name field this bit marks an offset to a text name; in a target field it marks an offset to
// a subdirectory.
constexpr std::uint32_t kHighBit = 0x80000000u;
// A directory header is 16 bytes, with its count of named entries at +12 and of numbered entries
// at +14. Each entry is 8 bytes (name, target). A data entry holds its RVA at +0 and its size at
// +4.
constexpr std::uint64_t kDirectoryHeaderSize = 16;
constexpr std::uint64_t kDirectoryEntrySize = 8;
constexpr std::uint64_t kDataEntrySize = 16;

// One entry of a resource directory: its name, and the directory or data entry it leads to
// (an offset from the start of the resource tree).
struct DirectoryEntry {
  PeResourceName name;
  bool leadsToDirectory = false;
  std::uint32_t offset = 0;
};

struct TreeReading {
  const PeFile& file;
  std::uint64_t base = 0;  // the tree's RVA
  PeResourceTree tree;
  // Entries charged so far against kResourceEntryLimit; it never exceeds the limit, because
  // ReadDirectory clamps each count to what is left.
  std::size_t entries = 0;
};

// Later problems are dropped, so the damage text describes the first one met in walk order.
void NoteDamage(TreeReading* reading, const std::string& why) {
  if (reading->tree.damage.empty()) reading->tree.damage = "damaged: " + why;
}

// Returns the file offset of size bytes at offset within the tree; nothing when not in the file.
std::optional<std::uint64_t> TreePlace(const TreeReading& reading, std::uint32_t offset, std::uint64_t size) {
  // The sum is formed in 64 bits, so a 31-bit offset added to the tree's RVA cannot wrap around.
  return FileOffsetOfRva(reading.file.headers, reading.base + offset, size, reading.file.bytes.size());
}

// Reads the text name at offset: a count of UTF-16 units and the units.
std::optional<std::string> ReadTextName(TreeReading* reading, std::uint32_t offset) {
  // The two-byte count is bounds-checked and limited before the span it implies is checked. For
  // example, a count of 6 needs 2 + 12 = 14 bytes, and the units start 2 bytes in.
  std::uint16_t units = 0;
  const std::optional<std::uint64_t> at = TreePlace(*reading, offset, 2);
  if (!at) {
    NoteDamage(reading, "a resource name lies outside the file");
    return std::nullopt;
  }
  ReadU16(reading->file.bytes, *at, &units);
  if (units > kResourceNameLimit) {
    NoteDamage(reading, "a resource name is longer than " + std::to_string(kResourceNameLimit) + " characters");
    return std::nullopt;
  }
  const std::optional<std::uint64_t> text = TreePlace(*reading, offset, 2 + std::uint64_t{units} * 2);
  std::optional<std::string> name = text ? Utf8OfUtf16(reading->file.bytes, *text + 2, units) : std::nullopt;
  if (!name) NoteDamage(reading, "a resource name runs past the end of the file");
  return name;
}

// Reads the directory at offset, as many of its entries as the entry bound still allows.
std::vector<DirectoryEntry> ReadDirectory(TreeReading* reading, std::uint32_t offset) {
  std::vector<DirectoryEntry> entries;
  const std::optional<std::uint64_t> at = TreePlace(*reading, offset, kDirectoryHeaderSize);
  if (!at) {
    NoteDamage(reading, "a resource directory lies outside the file");
    return entries;
  }
  std::uint16_t named = 0, numbered = 0;
  ReadU16(reading->file.bytes, *at + 12, &named);
  ReadU16(reading->file.bytes, *at + 14, &numbered);
  // Two 16-bit counts summed in size_t give at most 131070, with no overflow.
  std::size_t count = std::size_t{named} + numbered;
  // For example, with 65530 entries already charged and a directory claiming 10, only 6 are read
  // and the damage is noted.
  if (count > kResourceEntryLimit - reading->entries) {
    NoteDamage(reading, "its resource tree has more than " + std::to_string(kResourceEntryLimit) + " entries");
    count = kResourceEntryLimit - reading->entries;
  }
  // The clamped count is charged in full even when the loop below stops early or skips an entry.
  reading->entries += count;
  for (std::size_t i = 0; i < count; ++i) {
    // The check covers the header and every entry up to and including i, measured from the
    // directory's start.
    const std::optional<std::uint64_t> entryAt =
        TreePlace(*reading, offset, kDirectoryHeaderSize + kDirectoryEntrySize * (i + 1));
    if (!entryAt) {
      NoteDamage(reading, "a resource directory runs past the end of the file");
      break;
    }
    // entryAt is the directory's own file offset, so entry i lies 16 + 8*i bytes past it.
    const std::uint64_t field = *entryAt + kDirectoryHeaderSize + kDirectoryEntrySize * i;
    std::uint32_t nameField = 0, target = 0;
    ReadU32(reading->file.bytes, field, &nameField);
    ReadU32(reading->file.bytes, field + 4, &target);
    DirectoryEntry entry;
    if ((nameField & kHighBit) != 0) {
      std::optional<std::string> text = ReadTextName(reading, nameField & ~kHighBit);
      // An entry whose text name cannot be read is dropped, together with everything below it.
      if (!text) continue;
      entry.name.isText = true;
      entry.name.text = *text;
    } else {
      // A numbered entry keeps only the low 16 bits of its name field.
      entry.name.id = static_cast<std::uint16_t>(nameField & 0xFFFF);
    }
    entry.leadsToDirectory = (target & kHighBit) != 0;
    entry.offset = target & ~kHighBit;
    entries.push_back(entry);
  }
  return entries;
}

// Adds the resource whose data entry lies at offset.
void ReadDataEntry(TreeReading* reading, const PeResourceName& type, const PeResourceName& name,
                   const DirectoryEntry& language) {
  // The data entry's place is checked before its language; the data RVA and size themselves are
  // checked only later, by ResourceBytes.
  const std::optional<std::uint64_t> at = TreePlace(*reading, language.offset, kDataEntrySize);
  if (!at) {
    NoteDamage(reading, "a resource's data entry lies outside the file");
    return;
  }
  if (language.name.isText) {
    NoteDamage(reading, "a resource language is a text");
    return;
  }
  PeResource resource{type, name, language.name.id, 0, 0};
  ReadU32(reading->file.bytes, *at, &resource.rva);
  ReadU32(reading->file.bytes, *at + 4, &resource.size);
  reading->tree.resources.push_back(resource);
}

}  // namespace

PeResourceTree ReadResourceTree(const PeFile& file) {
  TreeReading reading{file, DirectoryOf(file.headers, kResourceDirectory).rva, {}, 0};
  // An RVA of 0 in the resource directory entry means the file has no tree, which is not damage.
  if (reading.base == 0) return reading.tree;
  const std::string cycle = "its resource tree points back at itself";
  // Three levels, each a loop over the entries read: every entry is read once, and a pointer
  // back to a directory above is damage, so the walk ends whatever the offsets say.
  for (const DirectoryEntry& type : ReadDirectory(&reading, 0)) {
    // Offset 0 is the root directory, so a type leading there is a cycle.
    if (!type.leadsToDirectory || type.offset == 0) {
      NoteDamage(&reading, type.leadsToDirectory ? cycle : "a resource type leads to no directory");
      continue;
    }
    // A directory reached by many entries is read again each time, and each read charges the entry
    // budget. That is how a fanned-out tree ends.
    for (const DirectoryEntry& name : ReadDirectory(&reading, type.offset)) {
      // A name leading to the root or to its own type's directory is a cycle.
      if (!name.leadsToDirectory || name.offset == 0 || name.offset == type.offset) {
        NoteDamage(&reading, name.leadsToDirectory ? cycle : "a resource name leads to no directory");
        continue;
      }
      for (const DirectoryEntry& language : ReadDirectory(&reading, name.offset)) {
        // A language entry must lead to data. A subdirectory here is either a loop to one of the
        // three directories above or a fourth level.
        if (language.leadsToDirectory) {
          const bool back = language.offset == 0 || language.offset == type.offset || language.offset == name.offset;
          NoteDamage(&reading, back ? cycle : "its resource tree goes deeper than three levels");
          continue;
        }
        ReadDataEntry(&reading, type.name, name.name, language);
      }
    }
  }
  return reading.tree;
}

PeResourceName ResourceId(std::uint16_t id) {
  PeResourceName name;
  name.id = id;
  return name;
}

// A text name never equals a number, even when the text spells the number.
bool IsSameResourceName(const PeResourceName& a, const PeResourceName& b) {
  if (a.isText != b.isText) return false;
  return a.isText ? IsSameIgnoringAsciiCase(a.text, b.text) : a.id == b.id;
}

std::string DescribeResourceName(const PeResourceName& name) {
  return name.isText ? name.text : "#" + std::to_string(name.id);
}

std::vector<PeResourceName> NamesOfType(const PeResourceTree& tree, std::uint16_t type) {
  const PeResourceName wanted = ResourceId(type);
  std::vector<PeResourceName> names;
  std::set<std::string> seen;
  for (const PeResource& resource : tree.resources) {
    if (!IsSameResourceName(resource.type, wanted)) continue;
    // The "text:" prefix keeps the text name "14" apart from the number 14. Texts are lowered to
    // match IsSameResourceName, so "Icon" and "ICON" are listed once, under the first spelling
    // stored.
    const std::string key = resource.name.isText ? "text:" + LowerAscii(resource.name.text)
                                                 : std::to_string(resource.name.id);
    if (seen.insert(key).second) names.push_back(resource.name);
  }
  return names;
}

std::vector<PeResource> FindResources(const PeResourceTree& tree, std::uint16_t type, const PeResourceName& name) {
  const PeResourceName wanted = ResourceId(type);
  std::vector<PeResource> found;
  for (const PeResource& resource : tree.resources) {
    if (IsSameResourceName(resource.type, wanted) && IsSameResourceName(resource.name, name)) {
      found.push_back(resource);
    }
  }
  return found;
}

std::optional<PeResource> ChooseLanguage(const std::vector<PeResource>& candidates,
                                         std::optional<std::uint16_t> wanted) {
  // Each search keeps the file's order and takes the first candidate that matches.
  if (candidates.empty()) return std::nullopt;
  auto first = [&](auto isWanted) -> std::optional<PeResource> {
    for (const PeResource& candidate : candidates) {
      if (isWanted(candidate.language)) return candidate;
    }
    return std::nullopt;
  };
  std::optional<PeResource> chosen;
  if (wanted) chosen = first([&](std::uint16_t language) { return language == *wanted; });
  if (!chosen) chosen = first([](std::uint16_t language) { return language == 0x0000; });
  if (!chosen) chosen = first([](std::uint16_t language) { return language == 0x0409; });
  // Any English: the primary language is the low ten bits of a language ID.
  if (!chosen) chosen = first([](std::uint16_t language) { return (language & 0x3FF) == 0x09; });
  return chosen ? chosen : candidates.front();
}

std::optional<std::string> ResourceBytes(const PeFile& file, const PeResource& resource) {
  // The whole size must lie in the file, so substr below copies exactly resource.size bytes.
  const std::optional<std::uint64_t> at = FileOffsetOfRva(file.headers, resource.rva, resource.size, file.bytes.size());
  if (!at) return std::nullopt;
  return file.bytes.substr(static_cast<std::size_t>(*at), resource.size);
}

std::optional<std::string> VersionResourceBytes(const PeFile& file, const PeResourceTree& tree) {
  // Only the first name stored is tried; a later version name is not used even when the first
  // cannot be read.
  const std::vector<PeResourceName> names = NamesOfType(tree, kResourceVersion);
  if (names.empty()) return std::nullopt;
  std::optional<PeResource> resource = ChooseLanguage(FindResources(tree, kResourceVersion, names.front()));
  return resource ? ResourceBytes(file, *resource) : std::nullopt;
}
