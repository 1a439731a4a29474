// The resources of a Windows program: the resource tree (type, name, language) walked in the
// order the file stores it, within bounds and without looping on a tree that points back at
// itself; finding resources by type and name in any language, and their bytes.
#ifndef QUILLON_PE_PE_RESOURCES_H_
#define QUILLON_PE_PE_RESOURCES_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pe/pe_file.h"

// The resource types the reader looks for.
inline constexpr std::uint16_t kResourceIcon = 3;
inline constexpr std::uint16_t kResourceGroupIcon = 14;
inline constexpr std::uint16_t kResourceVersion = 16;

// The most entries read of the whole tree (directory entries at every level together), and
// the longest resource name taken, in UTF-16 units. The tree has three levels: type, name,
// language; an entry that would lead deeper is damage.
inline constexpr std::size_t kResourceEntryLimit = 65536;
inline constexpr std::size_t kResourceNameLimit = 1024;

// A resource type or name: a number, or a text (resource compilers write texts in upper case).
struct PeResourceName {
  bool isText = false;
  std::uint16_t id = 0;
  std::string text;  // UTF-8
};

// One resource: its type, name and language, and where its bytes lie in the loaded image.
struct PeResource {
  PeResourceName type;
  PeResourceName name;
  std::uint16_t language = 0;
  std::uint32_t rva = 0;
  std::uint32_t size = 0;
};

// The tree read: every resource in the order the file stores them, and "" or the first damage
// found ("damaged: ..."); the resources read before and beside a damage are kept.
struct PeResourceTree {
  std::vector<PeResource> resources;
  std::string damage;
};

// Returns the resource tree of the file; an empty one when it has none.
PeResourceTree ReadResourceTree(const PeFile& file);

// Returns a resource name that is the number id.
PeResourceName ResourceId(std::uint16_t id);

// Returns true when two resource names are the same (texts compared without regard to the
// case of A-Z, as Windows compares them).
bool IsSameResourceName(const PeResourceName& a, const PeResourceName& b);

// Returns "#14" for a number, or the text.
std::string DescribeResourceName(const PeResourceName& name);

// Returns the names of the resources of type, each once, in the order the file stores them.
std::vector<PeResourceName> NamesOfType(const PeResourceTree& tree, std::uint16_t type);

// Returns the resources of type and name, one per language, in the file's order.
std::vector<PeResource> FindResources(const PeResourceTree& tree, std::uint16_t type, const PeResourceName& name);

// Returns the resource of candidates that Windows with an English user interface takes: the
// language wanted (when one is given), neutral, English (United States), English, then the
// first one stored; nothing when candidates is empty.
std::optional<PeResource> ChooseLanguage(const std::vector<PeResource>& candidates,
                                         std::optional<std::uint16_t> wanted = std::nullopt);

// Returns the bytes of the resource; nothing when they do not all lie in the file.
std::optional<std::string> ResourceBytes(const PeFile& file, const PeResource& resource);

// Returns the raw bytes of the program's version resource (VS_VERSIONINFO): the first RT_VERSION
// name stored, in the language ChooseLanguage takes; nothing when it has none that can be read.
std::optional<std::string> VersionResourceBytes(const PeFile& file, const PeResourceTree& tree);

#endif  // QUILLON_PE_PE_RESOURCES_H_
