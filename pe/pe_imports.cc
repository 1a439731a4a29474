#include "pe/pe_imports.h"

#include <cstdint>
#include <map>

#include "pe/le_bytes.h"
#include "pe/pe_text.h"

namespace {

constexpr std::uint64_t kImportDescriptorSize = 20;
constexpr std::uint64_t kDelayDescriptorSize = 32;
constexpr std::uint32_t kDelayAttributeRva = 1;

// A table being read, with the count of functions read so far across its DLLs.
struct TableReading {
  const PeFile& file;
  PeImportTable table;
  std::size_t functions = 0;
  std::map<std::string, std::size_t> indexOfName;  // by the name in lower case
};

void NoteDamage(TableReading* reading, const std::string& why) {
  if (reading->table.damage.empty()) reading->table.damage = "damaged: " + why;
}

// Returns the entry of the DLL called name, added at the end when the table has none yet.
PeImportedDll* EntryOf(TableReading* reading, const std::string& name) {
  auto [entry, added] = reading->indexOfName.emplace(LowerAscii(name), reading->table.dlls.size());
  if (added) reading->table.dlls.push_back({name, {}});
  return &reading->table.dlls[entry->second];
}

// Returns the RVA that a field of a descriptor gives: the value itself, or for an old delay-load
// descriptor the address less the image base; nothing when an address lies below the base.
std::optional<std::uint64_t> RvaOf(const PeFile& file, std::uint64_t value, bool addresses) {
  if (!addresses || value == 0) return value;
  if (value < file.headers.imageBase) return std::nullopt;
  return value - file.headers.imageBase;
}

// Reads the name of a DLL at rva; "" with the damage noted when it cannot be read.
std::string ReadDllName(TableReading* reading, std::uint64_t rva, std::size_t number) {
  std::string name;
  const std::string which = "the name of imported DLL " + std::to_string(number);
  switch (ReadNameAtRva(reading->file, rva, kImportDllNameLimit, &name)) {
    case NameRead::kRead:
      if (name.empty()) NoteDamage(reading, which + " is empty");
      return name;
    case NameRead::kOutside: NoteDamage(reading, which + " lies outside the file"); break;
    case NameRead::kUnended: NoteDamage(reading, which + " runs past the end of the file"); break;
    case NameRead::kTooLong:
      NoteDamage(reading, which + " is longer than " + std::to_string(kImportDllNameLimit) + " bytes");
      break;
  }
  return "";
}

// Adds the functions of the name table at rva (entries of 4 or 8 bytes up to a zero one) to dll.
void ReadFunctions(TableReading* reading, std::uint64_t rva, bool addresses, PeImportedDll* dll) {
  const PeFile& file = reading->file;
  const std::uint64_t width = file.headers.pe32Plus ? 8 : 4;
  const std::uint64_t ordinalFlag = std::uint64_t{1} << (width * 8 - 1);
  for (std::size_t i = 0;; ++i) {
    if (i == kImportFunctionLimit || reading->functions == kImportTableFunctionLimit) {
      NoteDamage(reading, dll->name + " is said to give more functions than this reader takes");
      return;
    }
    const std::optional<std::uint64_t> at = FileOffsetOfRva(file.headers, rva + width * i, width, file.bytes.size());
    std::uint64_t entry = 0;
    if (at && width == 8) {
      ReadU64(file.bytes, *at, &entry);
    } else if (at) {
      std::uint32_t narrow = 0;
      ReadU32(file.bytes, *at, &narrow);
      entry = narrow;
    } else {
      NoteDamage(reading, "the function table of " + dll->name + " runs outside the file");
      return;
    }
    if (entry == 0) return;
    ++reading->functions;
    if ((entry & ordinalFlag) != 0) {
      dll->functions.push_back("#" + std::to_string(entry & 0xFFFF));
      continue;
    }
    const std::optional<std::uint64_t> hint = RvaOf(file, addresses ? entry : (entry & 0x7FFFFFFF), addresses);
    std::string name;
    if (!hint || ReadNameAtRva(file, *hint + 2, kImportFunctionNameLimit, &name) != NameRead::kRead) {
      NoteDamage(reading, "a function name of " + dll->name + " cannot be read");
      return;
    }
    dll->functions.push_back(name);
  }
}

}  // namespace

PeImportTable ReadImports(const PeFile& file) {
  TableReading reading{file, {}, 0, {}};
  const PeDirectory directory = DirectoryOf(file.headers, kImportDirectory);
  if (directory.rva == 0) return reading.table;
  for (std::size_t i = 0;; ++i) {
    const std::uint64_t rva = directory.rva + kImportDescriptorSize * i;
    const std::optional<std::uint64_t> at = FileOffsetOfRva(file.headers, rva, kImportDescriptorSize, file.bytes.size());
    if (!at) {
      NoteDamage(&reading, "the import table runs outside the file");
      break;
    }
    std::uint32_t names = 0, nameRva = 0, addresses = 0;
    ReadU32(file.bytes, *at, &names);
    ReadU32(file.bytes, *at + 12, &nameRva);
    ReadU32(file.bytes, *at + 16, &addresses);
    // The loader stops at the first descriptor without a name or an address table.
    if (nameRva == 0 || addresses == 0) break;
    if (i == kImportDllLimit) {
      NoteDamage(&reading, "it imports more than " + std::to_string(kImportDllLimit) + " DLLs");
      break;
    }
    const std::string name = ReadDllName(&reading, nameRva, i + 1);
    if (name.empty()) continue;
    ReadFunctions(&reading, names != 0 ? names : addresses, false, EntryOf(&reading, name));
  }
  return reading.table;
}

PeImportTable ReadDelayImports(const PeFile& file) {
  TableReading reading{file, {}, 0, {}};
  const PeDirectory directory = DirectoryOf(file.headers, kDelayImportDirectory);
  if (directory.rva == 0) return reading.table;
  for (std::size_t i = 0;; ++i) {
    const std::uint64_t rva = directory.rva + kDelayDescriptorSize * i;
    const std::optional<std::uint64_t> at = FileOffsetOfRva(file.headers, rva, kDelayDescriptorSize, file.bytes.size());
    if (!at) {
      NoteDamage(&reading, "the delay-load import table runs outside the file");
      break;
    }
    std::uint32_t attributes = 0, nameField = 0, namesField = 0;
    ReadU32(file.bytes, *at, &attributes);
    ReadU32(file.bytes, *at + 4, &nameField);
    ReadU32(file.bytes, *at + 16, &namesField);
    if (nameField == 0) break;
    if (i == kImportDllLimit) {
      NoteDamage(&reading, "it delay-loads more than " + std::to_string(kImportDllLimit) + " DLLs");
      break;
    }
    const bool addresses = (attributes & kDelayAttributeRva) == 0;
    const std::optional<std::uint64_t> nameRva = RvaOf(file, nameField, addresses);
    const std::optional<std::uint64_t> namesRva = RvaOf(file, namesField, addresses);
    if (!nameRva || !namesRva) {
      NoteDamage(&reading, "delay-load descriptor " + std::to_string(i + 1) + " holds an address below the image");
      continue;
    }
    const std::string name = ReadDllName(&reading, *nameRva, i + 1);
    if (name.empty()) continue;
    PeImportedDll* dll = EntryOf(&reading, name);
    if (*namesRva != 0) ReadFunctions(&reading, *namesRva, addresses, dll);
  }
  return reading.table;
}
