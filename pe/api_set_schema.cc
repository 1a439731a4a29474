/*
 * Reads the version 6 API set schema out of a PE file's .apiset section into a list of sets, and
 * then answers DLL-name lookups against that list. Each set holds its name, the lower-case part
 * that DLL names are compared by, and its hosts. ReadApiSetSchema copies the section's bytes,
 * checks the header and walks the fixed-size entries and their value arrays. It decodes each
 * UTF-16 string through SchemaText, and checks every offset it follows against the copied section.
 * ResolveApiSet needs a schema that has already been read; it compares names only and never
 * touches file bytes.
 */
#include "pe/api_set_schema.h"

#include <algorithm>
#include <cstdint>

#include "pe/le_bytes.h"
#include "pe/pe_text.h"

namespace {

// The header's version field must hold exactly this; any other value is refused, with that number
// given in *why.
constexpr std::uint32_t kSchemaVersion = 6;
// Bytes in the schema header. The reads at 0, 12 and 16 need only 20 of them, yet a schema shorter
// than this is still refused as cut short.
constexpr std::uint64_t kNamespaceSize = 28;
// Bytes of one set entry: entry i starts at the entries offset plus 24 * i, and its fields are
// read at +4 to +20.
constexpr std::uint64_t kEntrySize = 24;
// Bytes of one host value: value v starts at the set's value offset plus 20 * v, with the host's
// offset and byte length at +12 and +16.
constexpr std::uint64_t kValueSize = 20;

// Returns the UTF-8 text of length bytes of UTF-16 at offset in the schema; nothing when it is
// outside, odd or too long.
std::optional<std::string> SchemaText(const std::string& schema, std::uint32_t offset, std::uint32_t length) {
  // Lengths are in bytes: 50 bytes give 25 UTF-16 units, 51 bytes are refused, and so is anything
  // over kApiSetNameLimit units.
  if (length % 2 != 0 || length / 2 > kApiSetNameLimit) return std::nullopt;
  return Utf8OfUtf16(schema, offset, length / 2);
}

}  // namespace

std::optional<ApiSetSchema> ReadApiSetSchema(const PeFile& file, std::string* why) {
  const auto section = std::find_if(file.headers.sections.begin(), file.headers.sections.end(),
                                    [](const PeSection& s) { return s.name == ".apiset"; });
  if (section == file.headers.sections.end()) {
    *why = "it has no .apiset section";
    return std::nullopt;
  }
  // A nonzero virtual size caps the bytes taken: a raw size of 0x400 with a virtual size of 0x2a0
  // keeps 0x2a0 bytes, while a virtual size of 0 leaves the raw size.
  std::uint64_t size = section->rawSize;
  if (section->virtualSize != 0) size = std::min<std::uint64_t>(size, section->virtualSize);
  if (!IsWithin(file.bytes.size(), section->rawOffset, size)) {
    *why = "damaged: its .apiset section runs past the end of the file";
    return std::nullopt;
  }
  // The section is copied so that every offset below is relative to the schema's start and is
  // checked against the schema's length alone.
  const std::string schema = file.bytes.substr(section->rawOffset, static_cast<std::size_t>(size));
  std::uint32_t version = 0, count = 0, entries = 0;
  // Twenty bytes satisfy the three reads, so it is the size check against the 28-byte header that
  // refuses a schema of 20 to 27 bytes.
  if (!ReadU32(schema, 0, &version) || !ReadU32(schema, 12, &count) || !ReadU32(schema, 16, &entries) ||
      schema.size() < kNamespaceSize) {
    *why = "damaged: its API set schema is cut short";
    return std::nullopt;
  }
  if (version != kSchemaVersion) {
    *why = "its API set schema is of version " + std::to_string(version) + ", not " + std::to_string(kSchemaVersion);
    return std::nullopt;
  }
  if (count > kApiSetLimit) {
    *why = "damaged: its API set schema claims " + std::to_string(count) + " sets";
    return std::nullopt;
  }
  ApiSetSchema result;
  for (std::uint32_t i = 0; i < count; ++i) {
    // This is computed in 64 bits because entries can be near 2^32 and i can reach kApiSetLimit,
    // so a 32-bit sum could wrap back inside the schema.
    const std::uint64_t at = std::uint64_t{entries} + kEntrySize * i;
    std::uint32_t nameOffset = 0, nameLength = 0, hashedLength = 0, valueOffset = 0, valueCount = 0;
    if (!IsWithin(schema.size(), at, kEntrySize)) {
      *why = "damaged: its API set entries run past the end of the schema";
      return std::nullopt;
    }
    // The whole 24-byte entry was checked above, so these reads cannot fail and their results go
    // untested; the field at +0 is not read.
    ReadU32(schema, at + 4, &nameOffset);
    ReadU32(schema, at + 8, &nameLength);
    ReadU32(schema, at + 12, &hashedLength);
    ReadU32(schema, at + 16, &valueOffset);
    ReadU32(schema, at + 20, &valueCount);
    std::optional<std::string> name = SchemaText(schema, nameOffset, nameLength);
    // The compared part is a prefix of the name. A hashed length beyond the name length makes the
    // set unreadable instead of reading past the name.
    std::optional<std::string> compared =
        hashedLength <= nameLength ? SchemaText(schema, nameOffset, hashedLength) : std::nullopt;
    if (!name || !compared) {
      *why = "damaged: API set " + std::to_string(i + 1) + " has a name that cannot be read";
      return std::nullopt;
    }
    ApiSet set{*name, LowerAscii(*compared), {}};
    // At most kApiSetHostLimit values are read. A value lying outside the schema ends the list
    // with the hosts read so far, rather than refusing the whole schema.
    for (std::uint32_t v = 0; v < std::min<std::uint32_t>(valueCount, kApiSetHostLimit); ++v) {
      const std::uint64_t valueAt = std::uint64_t{valueOffset} + kValueSize * v;
      std::uint32_t hostOffset = 0, hostLength = 0;
      if (!ReadU32(schema, valueAt + 12, &hostOffset) || !ReadU32(schema, valueAt + 16, &hostLength)) break;
      std::optional<std::string> host = SchemaText(schema, hostOffset, hostLength);
      // An unreadable host keeps its slot as "", which ResolveApiSet treats as no host when it
      // comes first.
      set.hosts.push_back(host ? *host : "");
    }
    result.sets.push_back(set);
  }
  return result;
}

bool IsApiSetName(const std::string& dll) {
  // substr takes fewer than four characters from a short name, so "api" or "" simply fail the
  // comparison.
  const std::string head = LowerAscii(dll.substr(0, 4));
  return head == "api-" || head == "ext-";
}

std::optional<std::string> ResolveApiSet(const ApiSetSchema& schema, const std::string& dll) {
  if (!IsApiSetName(dll)) return std::nullopt;
  std::string name = LowerAscii(dll);
  // Only a trailing ".dll" is cut, in any case, and only when something comes before it.
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".dll") == 0) name.resize(name.size() - 4);
  // With no hyphen, rfind gives npos and the whole name is compared. For example,
  // "api-ms-win-core-file-l1-2-3.dll" becomes "api-ms-win-core-file-l1-2", which matches a set
  // written as -2-0.
  const std::string compared = name.substr(0, name.rfind('-'));
  // The first set with that compared part decides the result, and only its first host is returned.
  for (const ApiSet& set : schema.sets) {
    if (set.comparedPart != compared) continue;
    if (set.hosts.empty() || set.hosts.front().empty()) return std::nullopt;
    return set.hosts.front();
  }
  return std::nullopt;
}
