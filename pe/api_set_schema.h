// The API set schema that a Windows system (and Wine, in its apisetschema.dll) carries in a
// ".apiset" section: which DLL hosts each API set ("api-ms-win-*", "ext-ms-*"), in the layout of
// version 6 (Windows 10 and Wine), read within bounds.
#ifndef QUILLON_PE_API_SET_SCHEMA_H_
#define QUILLON_PE_API_SET_SCHEMA_H_

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "pe/pe_file.h"

// The most API sets read, the most hosts of one set, and the longest name, in UTF-16 units.
inline constexpr std::size_t kApiSetLimit = 16384;
inline constexpr std::size_t kApiSetHostLimit = 64;
inline constexpr std::size_t kApiSetNameLimit = 256;

// One API set: its name as the schema writes it ("api-ms-win-core-file-l1-2-0", without
// ".dll"), the part a DLL name is compared by (up to its last "-", in lower case) and the DLLs
// that host it, the default host first ("" where the schema names none).
struct ApiSet {
  std::string name;
  std::string comparedPart;
  std::vector<std::string> hosts;
};

// A schema read.
struct ApiSetSchema {
  std::vector<ApiSet> sets;
};

// Returns the schema in the file's ".apiset" section; nothing, with *why set, when it has none
// or it is damaged or of another version.
std::optional<ApiSetSchema> ReadApiSetSchema(const PeFile& file, std::string* why);

// Returns true when a DLL name is one the loader looks up as an API set: it begins with "api-"
// or "ext-", whatever the case.
bool IsApiSetName(const std::string& dll);

// Returns the DLL that hosts the API set dll names (with or without ".dll"), as the loader
// resolves it: by the part of the name up to its last "-", so any last version number fits;
// nothing when the schema has no such set or names no host for it.
std::optional<std::string> ResolveApiSet(const ApiSetSchema& schema, const std::string& dll);

#endif  // QUILLON_PE_API_SET_SCHEMA_H_
