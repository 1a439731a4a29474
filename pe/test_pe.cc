/*
 * Builds small PE images in memory for tests, plus the resource, icon and image bytes that go into
 * them. MakeTestPe lays out DOS, COFF and optional headers, then a .rsrc section from
 * MakeResourceTree (or a given raw tree) and a .rdata section from MakeImportSection, and returns
 * the bytes with the offsets of its optional header, section table and sections so tests can
 * change fields in place. PE numbers are written little-endian, appended by PutU16/PutU32 or
 * overwritten by the Poke functions; PNG numbers are big-endian. The icon helpers make BMP and PNG
 * images and the group and .ico bytes that list them in one order.
 */
#include "pe/test_pe.h"

#include <map>
#include <utility>

namespace {

// Sections are placed on these pages in memory; their file offsets use kTestFileAlignment.
constexpr std::uint32_t kSectionAlignment = 0x1000;

// Rounds up to a multiple of alignment: AlignUp(0x1234, 0x1000) is 0x2000, AlignUp(0x1000, 0x1000)
// stays 0x1000 and 0 stays 0; the result is cut to 32 bits.
std::uint32_t AlignUp(std::size_t value, std::uint32_t alignment) {
  return static_cast<std::uint32_t>((value + alignment - 1) / alignment * alignment);
}

void PutU16(std::string* bytes, std::uint32_t value) {
  *bytes += static_cast<char>(value & 0xFF);
  *bytes += static_cast<char>((value >> 8) & 0xFF);
}

void PutU32(std::string* bytes, std::uint32_t value) {
  PutU16(bytes, value & 0xFFFF);
  PutU16(bytes, value >> 16);
}

// Appends the high byte first, as PNG chunks and the Adler-32 sum store numbers.
void PutBigU32(std::string* bytes, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) *bytes += static_cast<char>((value >> shift) & 0xFF);
}

// Overwrites 8 bytes at at, low half first; bytes must already reach at + 8.
void PokeU64(std::string* bytes, std::size_t at, std::uint64_t value) {
  PokeU32(bytes, at, static_cast<std::uint32_t>(value & 0xFFFFFFFF));
  PokeU32(bytes, at + 4, static_cast<std::uint32_t>(value >> 32));
}

// The import tables of the made file, laid out from rva on: the descriptors of both tables,
// then each DLL's name table and address table (and a delay-load DLL's handle), then the names.
std::string MakeImportSection(const TestPeOptions& options, std::uint32_t rva, std::uint64_t imageBase,
                              std::uint32_t* importRva, std::uint32_t* delayRva) {
  const std::size_t width = options.pe32Plus ? 8 : 4;
  // The entry's top bit marks an import by ordinal: bit 63 in PE32+, bit 31 in PE32.
  const std::uint64_t ordinalFlag = std::uint64_t{1} << (width * 8 - 1);
  // One 20-byte descriptor per imported DLL plus a zero terminator, one 32-byte descriptor per
  // delay-loaded DLL plus another; two DLLs and no delay loads take 3 * 20 + 32 = 92 bytes.
  std::size_t fixed = (options.imports.size() + 1) * 20 + (options.delayImports.size() + 1) * 32;
  // Each DLL's name and address tables hold one entry per function plus a zero entry, and a
  // delay-loaded DLL adds an 8-byte handle slot.
  for (const TestImport& dll : options.imports) fixed += 2 * (dll.functions.size() + 1) * width;
  for (const TestImport& dll : options.delayImports) fixed += 2 * (dll.functions.size() + 1) * width + 8;
  // Zero-filled, so every terminating descriptor and thunk entry is already in place; names are
  // appended after this fixed part.
  std::string section(fixed, '\0');
  // Appends a name (a hint/name entry when withHint) and returns its RVA.
  auto addName = [&](const std::string& name, bool withHint) {
    // Pads to an even offset so each hint/name entry starts on a 2-byte boundary.
    if (section.size() % 2 != 0) section += '\0';
    const std::uint32_t at = rva + static_cast<std::uint32_t>(section.size());
    if (withHint) PutU16(&section, 0);
    section += name;
    section += '\0';
    return at;
  };
  // Cursor for the next DLL's thunk tables, starting just past both descriptor arrays.
  std::size_t tables = (options.imports.size() + 1) * 20 + (options.delayImports.size() + 1) * 32;
  // Lays the two thunk tables of one DLL out; returns the RVAs of its name and address tables.
  auto addThunks = [&](const TestImport& dll, bool addresses) {
    // Name entries of a delay table in address mode hold image-base addresses instead of RVAs.
    const std::uint64_t base = addresses ? imageBase : 0;
    const std::size_t names = tables, iat = tables + (dll.functions.size() + 1) * width;
    for (std::size_t i = 0; i < dll.functions.size(); ++i) {
      const std::string& function = dll.functions[i];
      // A function written "#N" becomes an ordinal entry, "#5" in PE32 giving 0x80000005; any
      // other is the RVA (plus base) of its hint/name entry.
      const std::uint64_t value = function[0] == '#'
                                      ? ordinalFlag | std::stoull(function.substr(1))
                                      : base + addName(function, true);
      // A DLL's name table and address table get the same values.
      for (std::size_t table : {names, iat}) {
        if (width == 8) {
          PokeU64(&section, table + i * width, value);
        } else {
          PokeU32(&section, table + i * width, static_cast<std::uint32_t>(value));
        }
      }
    }
    tables = iat + (dll.functions.size() + 1) * width;
    return std::make_pair(rva + static_cast<std::uint32_t>(names), rva + static_cast<std::uint32_t>(iat));
  };
  for (std::size_t i = 0; i < options.imports.size(); ++i) {
    const auto [names, iat] = addThunks(options.imports[i], false);
    // Descriptor fields: name table RVA at 0, DLL name RVA at 12, address table RVA at 16; the
    // others stay zero.
    PokeU32(&section, i * 20, names);
    PokeU32(&section, i * 20 + 12, addName(options.imports[i].dll, false));
    PokeU32(&section, i * 20 + 16, iat);
  }
  // Delay descriptors begin right after the import descriptors and their terminator.
  const std::size_t delays = (options.imports.size() + 1) * 20;
  for (std::size_t i = 0; i < options.delayImports.size(); ++i) {
    const bool addresses = options.addressDelayDescriptors;
    const std::uint32_t base = addresses ? static_cast<std::uint32_t>(imageBase) : 0;
    const auto [names, iat] = addThunks(options.delayImports[i], addresses);
    // The module-handle slot follows the DLL's address table.
    const std::uint32_t handle = rva + static_cast<std::uint32_t>(tables);
    tables += 8;
    const std::size_t at = delays + i * 32;
    // Attribute 1 marks a descriptor whose fields are RVAs; 0 leaves them as addresses.
    PokeU32(&section, at, addresses ? 0 : 1);
    PokeU32(&section, at + 4, base + addName(options.delayImports[i].dll, false));
    PokeU32(&section, at + 8, base + handle);
    PokeU32(&section, at + 12, base + iat);
    PokeU32(&section, at + 16, base + names);
  }
  *importRva = options.imports.empty() ? 0 : rva;
  *delayRva = options.delayImports.empty() ? 0 : rva + static_cast<std::uint32_t>(delays);
  return section;
}

// Keys match only when kind, id and text all match, so an id never equals a text.
bool IsSameKey(const PeResourceName& a, const PeResourceName& b) {
  return a.isText == b.isText && a.id == b.id && a.text == b.text;
}

// Writes a directory's counts as its header holds them: text-named entries at offset 12, id
// entries at 14.
void PutDirectoryHeader(std::string* bytes, std::size_t at, const std::vector<PeResourceName>& names) {
  std::uint16_t named = 0;
  for (const PeResourceName& name : names) named = static_cast<std::uint16_t>(named + (name.isText ? 1 : 0));
  PokeU16(bytes, at + 12, named);
  PokeU16(bytes, at + 14, static_cast<std::uint16_t>(names.size() - named));
}

// CRC-32 with the reflected polynomial 0xEDB88320, the checksum PNG chunks carry.
std::uint32_t Crc32(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (char c : bytes) {
    crc ^= static_cast<unsigned char>(c);
    // 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // XORed in only then.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc ^ 0xFFFFFFFFu;
}

// A chunk is its length, type, data and a CRC over type and data but not over the length.
void PutPngChunk(std::string* png, const std::string& type, const std::string& data) {
  PutBigU32(png, static_cast<std::uint32_t>(data.size()));
  *png += type + data;
  PutBigU32(png, Crc32(type + data));
}

}  // namespace

// Overwrites in place; bytes must already reach at + 2.
void PokeU16(std::string* bytes, std::size_t at, std::uint16_t value) {
  (*bytes)[at] = static_cast<char>(value & 0xFF);
  (*bytes)[at + 1] = static_cast<char>(value >> 8);
}

void PokeU32(std::string* bytes, std::size_t at, std::uint32_t value) {
  PokeU16(bytes, at, static_cast<std::uint16_t>(value & 0xFFFF));
  PokeU16(bytes, at + 2, static_cast<std::uint16_t>(value >> 16));
}

PeResourceName ResourceText(const std::string& text) {
  PeResourceName name;
  name.isText = true;
  name.text = text;
  return name;
}

std::string MakeResourceTree(const std::vector<TestResource>& resources, std::uint32_t rva) {
  // Types in the order they first appear, names within a type likewise, then languages.
  std::vector<std::pair<PeResourceName, std::vector<std::pair<PeResourceName, std::vector<const TestResource*>>>>> types;
  for (const TestResource& resource : resources) {
    auto type = types.begin();
    while (type != types.end() && !IsSameKey(type->first, resource.type)) ++type;
    // A resource with an unseen type or name opens a new group at the end; one with a known pair
    // only adds a language under it.
    if (type == types.end()) type = types.insert(types.end(), {resource.type, {}});
    auto name = type->second.begin();
    while (name != type->second.end() && !IsSameKey(name->first, resource.name)) ++name;
    if (name == type->second.end()) name = type->second.insert(type->second.end(), {resource.name, {}});
    name->second.push_back(&resource);
  }
  // Offsets: the root, the type directories, the name directories, the data entries, the
  // texts, the data.
  std::size_t size = 16 + 8 * types.size();
  // With one type holding one name in one language: root 16 + 8 = 24 bytes, type directory at 24,
  // name directory at 48, data entry at 72, and texts and data start at 88.
  std::vector<std::size_t> typeAt, nameAt;
  for (const auto& type : types) {
    typeAt.push_back(size);
    size += 16 + 8 * type.second.size();
  }
  for (const auto& type : types) {
    for (const auto& name : type.second) {
      nameAt.push_back(size);
      size += 16 + 8 * name.second.size();
    }
  }
  const std::size_t entriesAt = size;
  // One 16-byte data entry per resource, in the order the loops below visit them.
  size += 16 * resources.size();
  std::string tree(size, '\0');
  std::map<std::string, std::uint32_t> textAt;
  // An id is written as it is. A text is appended once, as a 16-bit length and one 16-bit unit per
  // byte, and its offset with the high bit set is reused for every later use of the same text.
  auto nameField = [&](const PeResourceName& name) -> std::uint32_t {
    if (!name.isText) return name.id;
    auto known = textAt.find(name.text);
    if (known != textAt.end()) return known->second;
    // The high bit marks the field as an offset to a name rather than an id.
    const std::uint32_t at = static_cast<std::uint32_t>(tree.size()) | 0x80000000u;
    PutU16(&tree, static_cast<std::uint32_t>(name.text.size()));
    for (char c : name.text) PutU16(&tree, static_cast<unsigned char>(c));
    textAt[name.text] = at;
    return at;
  };
  std::vector<PeResourceName> typeNames;
  for (const auto& type : types) typeNames.push_back(type.first);
  PutDirectoryHeader(&tree, 0, typeNames);
  std::size_t nameIndex = 0, entryIndex = 0;
  for (std::size_t t = 0; t < types.size(); ++t) {
    PokeU32(&tree, 16 + 8 * t, nameField(types[t].first));
    // The high bit marks an offset to a subdirectory; language entries below leave it clear to
    // point at a data entry.
    PokeU32(&tree, 16 + 8 * t + 4, static_cast<std::uint32_t>(typeAt[t]) | 0x80000000u);
    std::vector<PeResourceName> names;
    for (const auto& name : types[t].second) names.push_back(name.first);
    PutDirectoryHeader(&tree, typeAt[t], names);
    for (std::size_t n = 0; n < types[t].second.size(); ++n, ++nameIndex) {
      const auto& name = types[t].second[n];
      PokeU32(&tree, typeAt[t] + 16 + 8 * n, nameField(name.first));
      PokeU32(&tree, typeAt[t] + 16 + 8 * n + 4, static_cast<std::uint32_t>(nameAt[nameIndex]) | 0x80000000u);
      // A name directory lists its languages as id entries only.
      PokeU16(&tree, nameAt[nameIndex] + 14, static_cast<std::uint16_t>(name.second.size()));
      for (std::size_t l = 0; l < name.second.size(); ++l, ++entryIndex) {
        const std::size_t entry = entriesAt + 16 * entryIndex;
        PokeU32(&tree, nameAt[nameIndex] + 16 + 8 * l, name.second[l]->language);
        PokeU32(&tree, nameAt[nameIndex] + 16 + 8 * l + 4, static_cast<std::uint32_t>(entry));
        while (tree.size() % 4 != 0) tree += '\0';
        // The tree is laid out to sit at rva, so a data RVA is rva plus its offset within the
        // tree.
        PokeU32(&tree, entry, rva + static_cast<std::uint32_t>(tree.size()));
        PokeU32(&tree, entry + 4, static_cast<std::uint32_t>(name.second[l]->bytes.size()));
        tree += name.second[l]->bytes;
      }
    }
  }
  return tree;
}

TestPe MakeTestPe(const TestPeOptions& options) {
  TestPe pe;
  // A PE32+ base here does not fit in 32 bits, which is why the two formats store it differently
  // below.
  const std::uint64_t imageBase = options.pe32Plus ? 0x140000000ull : kTestImageBase32;
  // A given raw tree takes precedence over resources, and neither gives an empty .rsrc.
  const std::string resources = !options.resourceTree.empty() ? options.resourceTree
                                : options.resources.empty()    ? std::string()
                                                               : MakeResourceTree(options.resources, kTestResourceRva);
  // .rdata follows .rsrc on the next page; the + 1 keeps a page for .rsrc even when it is empty,
  // so empty resources put .rdata at kTestResourceRva + 0x1000.
  const std::uint32_t importRva = kTestResourceRva + AlignUp(resources.size() + 1, kSectionAlignment);
  std::uint32_t importTable = 0, delayTable = 0;
  const std::string imports = MakeImportSection(options, importRva, imageBase, &importTable, &delayTable);
  const std::uint16_t optionalSize = options.pe32Plus ? 240 : 224;
  const std::uint32_t headersSize = kTestFileAlignment;
  const std::uint32_t resourceRaw = headersSize;
  // In the file, .rsrc starts right after the headers and .rdata after .rsrc rounded up to the
  // file alignment.
  const std::uint32_t importRaw = resourceRaw + AlignUp(resources.size(), kTestFileAlignment);

  std::string& bytes = pe.bytes;
  // DOS header: zeros up to kTestLfanew with "MZ" at 0 and the PE header offset at 0x3c.
  bytes.assign(kTestLfanew, '\0');
  bytes[0] = 'M';
  bytes[1] = 'Z';
  PokeU32(&bytes, 0x3c, kTestLfanew);
  bytes += std::string("PE\0\0", 4);
  PutU16(&bytes, options.machine);
  // Two sections, then zero time stamp, symbol table pointer and symbol count.
  PutU16(&bytes, 2);
  PutU32(&bytes, 0);
  PutU32(&bytes, 0);
  PutU32(&bytes, 0);
  PutU16(&bytes, optionalSize);
  // Characteristics: 0x0002 executable, 0x0020 large address aware (PE32+) or 0x0100 32-bit
  // machine (PE32), and 0x2000 for a DLL.
  PutU16(&bytes, 0x0002u | (options.pe32Plus ? 0x0020u : 0x0100u) | (options.dll ? 0x2000u : 0u));
  pe.optionalHeader = bytes.size();
  std::string optional(optionalSize, '\0');
  // Magic 0x10b for PE32, 0x20b for PE32+; the image base is at 24 in PE32+ but at 28 in PE32,
  // which keeps a base-of-data field at 24.
  PokeU16(&optional, 0, options.pe32Plus ? 0x20b : 0x10b);
  if (options.pe32Plus) {
    PokeU64(&optional, 24, imageBase);
  } else {
    PokeU32(&optional, 28, static_cast<std::uint32_t>(imageBase));
  }
  PokeU32(&optional, 32, kSectionAlignment);
  PokeU32(&optional, 36, kTestFileAlignment);
  // Operating system version 4 at 40 and subsystem version 5 at 48.
  PokeU16(&optional, 40, 4);
  PokeU16(&optional, 48, 5);
  // Size of image: the end of .rdata rounded up to a page, with the same + 1 as above.
  PokeU32(&optional, 56, importRva + AlignUp(imports.size() + 1, kSectionAlignment));
  PokeU32(&optional, 60, headersSize);
  PokeU16(&optional, 68, options.subsystem);
  // The data directories start at 112 in PE32+ and 96 in PE32, right after their count, set to 16.
  const std::size_t directories = options.pe32Plus ? 112 : 96;
  PokeU32(&optional, directories - 4, 16);
  auto setDirectory = [&](std::size_t index, std::uint32_t rva, std::size_t size) {
    PokeU32(&optional, directories + 8 * index, rva);
    // An absent table gets size 0 too, so a directory is either both zero or both set.
    PokeU32(&optional, directories + 8 * index + 4, rva == 0 ? 0 : static_cast<std::uint32_t>(size));
  };
  setDirectory(kImportDirectory, importTable, (options.imports.size() + 1) * 20);
  setDirectory(kResourceDirectory, resources.empty() ? 0 : kTestResourceRva, resources.size());
  setDirectory(kDelayImportDirectory, delayTable, (options.delayImports.size() + 1) * 32);
  bytes += optional;
  pe.sectionTable = bytes.size();
  const struct {
    const char* name;
    std::uint32_t rva;
    std::size_t size;
    std::uint32_t raw;
    std::uint32_t flags;
  } sections[] = {{".rsrc", kTestResourceRva, resources.size(), resourceRaw, 0x40000040u},
                  {".rdata", importRva, imports.size(), importRaw, 0xC0000040u}};
  // Both sections are initialised readable data (0x40000040); .rdata is also writable
  // (0xC0000040).
  for (const auto& section : sections) {
    std::string header(40, '\0');
    header.replace(0, std::string(section.name).size(), section.name);
    // Header fields: virtual size at 8, RVA at 12, raw size at 16 (the size rounded to the file
    // alignment), raw offset at 20, flags at 36.
    PokeU32(&header, 8, static_cast<std::uint32_t>(section.size));
    PokeU32(&header, 12, section.rva);
    PokeU32(&header, 16, AlignUp(section.size, kTestFileAlignment));
    PokeU32(&header, 20, section.raw);
    PokeU32(&header, 36, section.flags);
    bytes += header;
  }
  // Pads the headers to their declared size; they must fit within kTestFileAlignment.
  bytes.resize(headersSize, '\0');
  // The offsets are kept so tests can change fields and sections in place.
  pe.resourceSection = bytes.size();
  bytes += resources;
  bytes.resize(importRaw, '\0');
  pe.importSection = bytes.size();
  pe.importSectionRva = importRva;
  bytes += imports;
  // The file ends with .rdata's last aligned byte, so nothing follows the image.
  bytes.resize(importRaw + AlignUp(imports.size(), kTestFileAlignment), '\0');
  return pe;
}

// A 32-bit icon image: a 40-byte bitmap header, side * side colour pixels and an AND mask.
std::string TestBmpImage(int size, std::uint32_t colour) {
  const std::uint32_t side = static_cast<std::uint32_t>(size);
  // Mask rows hold one bit per pixel padded to 4 bytes: 16 or 32 pixels take 4 bytes, 33 would
  // take 8.
  const std::uint32_t maskRow = (side + 31) / 32 * 4;
  std::string image;
  PutU32(&image, 40);
  PutU32(&image, side);
  // The height counts colour and mask rows together, so it is twice the side.
  PutU32(&image, side * 2);
  PutU16(&image, 1);
  PutU16(&image, 32);
  // One plane, 32 bits, no compression, then the image size: 16 pixels give 1024 + 64 bytes.
  PutU32(&image, 0);
  PutU32(&image, side * side * 4 + maskRow * side);
  image.append(16, '\0');
  // Every pixel is the colour made opaque; stored little-endian, 0xC03030 gives the bytes 30 30 C0
  // FF.
  for (std::uint32_t i = 0; i < side * side; ++i) PutU32(&image, 0xFF000000u | colour);
  image.append(maskRow * side, '\0');
  return image;
}

// An 8-bit RGBA PNG of one colour, its pixels kept in stored (uncompressed) deflate blocks.
std::string TestPngImage(int size, std::uint32_t colour) {
  const std::uint32_t side = static_cast<std::uint32_t>(size);
  std::string raw;
  for (std::uint32_t y = 0; y < side; ++y) {
    raw += '\0';  // no filter
    for (std::uint32_t x = 0; x < side; ++x) {
      raw += static_cast<char>((colour >> 16) & 0xFF);
      raw += static_cast<char>((colour >> 8) & 0xFF);
      raw += static_cast<char>(colour & 0xFF);
      raw += '\xFF';
    }
  }
  // zlib: a header, stored blocks of at most 65535 bytes, Adler-32.
  std::string zlib = "\x78\x01";
  // Each block holds up to 65535 bytes, and the at == 0 test still writes one empty block when raw
  // is empty. A 256-pixel image has 256 * 1025 = 262400 raw bytes: four full blocks and a last one
  // of 260.
  for (std::size_t at = 0; at < raw.size() || at == 0; at += 65535) {
    const std::size_t length = std::min<std::size_t>(65535, raw.size() - at);
    // The first byte is 1 on the last block and 0 before it; either way the block type is stored.
    zlib += static_cast<char>(at + length >= raw.size() ? 1 : 0);
    PutU16(&zlib, static_cast<std::uint32_t>(length));
    PutU16(&zlib, static_cast<std::uint32_t>(~length & 0xFFFF));
    zlib += raw.substr(at, length);
  }
  // Adler-32 of the raw bytes, stored big-endian after the blocks.
  std::uint32_t a = 1, b = 0;
  for (char c : raw) {
    a = (a + static_cast<unsigned char>(c)) % 65521;
    b = (b + a) % 65521;
  }
  PutBigU32(&zlib, (b << 16) | a);
  std::string header;
  PutBigU32(&header, side);
  PutBigU32(&header, side);
  // Bit depth 8, colour type 6 (RGBA), default compression and filter, no interlacing.
  header += std::string("\x08\x06\x00\x00\x00", 5);
  std::string png = "\x89PNG\r\n\x1a\n";
  PutPngChunk(&png, "IHDR", header);
  PutPngChunk(&png, "IDAT", zlib);
  PutPngChunk(&png, "IEND", "");
  return png;
}

// Ids 1 to 3 are the resource numbers the group refers to; only the 256-pixel image is a PNG.
std::vector<TestIconImage> ThreeTestIconImages() {
  return {{16, 1, TestBmpImage(16, 0xC03030)}, {32, 2, TestBmpImage(32, 0x30C030)}, {256, 3, TestPngImage(256, 0x3030C0)}};
}

// The group resource: reserved 0, type 1, the count, then 14 bytes per image ending in its 16-bit
// resource id.
std::string TestIconGroup(const std::vector<TestIconImage>& images) {
  std::string group;
  PutU16(&group, 0);
  PutU16(&group, 1);
  PutU16(&group, static_cast<std::uint32_t>(images.size()));
  for (const TestIconImage& image : images) {
    // One byte holds width and height, so 256 is written as 0.
    group += static_cast<char>(image.size >= 256 ? 0 : image.size);
    group += static_cast<char>(image.size >= 256 ? 0 : image.size);
    group += std::string(2, '\0');
    PutU16(&group, 1);
    PutU16(&group, 32);
    PutU32(&group, static_cast<std::uint32_t>(image.bytes.size()));
    PutU16(&group, image.id);
  }
  return group;
}

// The same directory as TestIconGroup, but each 16-byte entry ends in the image's file offset
// instead of its id, and the images follow in order.
std::string TestIcoFile(const std::vector<TestIconImage>& images) {
  std::string ico;
  PutU16(&ico, 0);
  PutU16(&ico, 1);
  PutU16(&ico, static_cast<std::uint32_t>(images.size()));
  // Images start after the 6-byte header and all entries: with three images the first is at 54,
  // and each next one at the previous offset plus its size.
  std::size_t offset = 6 + 16 * images.size();
  for (const TestIconImage& image : images) {
    ico += static_cast<char>(image.size >= 256 ? 0 : image.size);
    ico += static_cast<char>(image.size >= 256 ? 0 : image.size);
    ico += std::string(2, '\0');
    PutU16(&ico, 1);
    PutU16(&ico, 32);
    PutU32(&ico, static_cast<std::uint32_t>(image.bytes.size()));
    PutU32(&ico, static_cast<std::uint32_t>(offset));
    offset += image.bytes.size();
  }
  for (const TestIconImage& image : images) ico += image.bytes;
  return ico;
}

::testing::AssertionResult IsSameBytes(const std::string& actual, const std::string& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  std::size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  return ::testing::AssertionFailure() << actual.size() << " bytes where " << expected.size()
                                       << " were expected, first differing at byte " << at;
}
