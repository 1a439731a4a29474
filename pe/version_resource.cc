#include "pe/version_resource.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

// The most bytes of a version resource read: a block's length is 16 bits, so the whole
// resource fits in 64 KiB.
constexpr std::size_t kVersionResourceLimit = 65536;

// The most characters kept of one string value.
constexpr std::size_t kValueCharacterLimit = 256;

// The signature that opens VS_FIXEDFILEINFO.
constexpr std::uint32_t kFixedInfoSignature = 0xFEEF04BD;
constexpr std::size_t kFixedInfoSize = 52;

std::uint16_t Word(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

std::uint32_t DoubleWord(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint32_t>(Word(bytes, at)) |
         (static_cast<std::uint32_t>(Word(bytes, at + 2)) << 16);
}

std::size_t AlignToFour(std::size_t offset) { return (offset + 3) & ~static_cast<std::size_t>(3); }

void AppendUtf8(std::uint32_t code, std::string* out) {
  if (code < 0x80) {
    *out += static_cast<char>(code);
  } else if (code < 0x800) {
    *out += static_cast<char>(0xC0 | (code >> 6));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    *out += static_cast<char>(0xE0 | (code >> 12));
    *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | (code >> 18));
    *out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Reads a NUL-ended UTF-16LE text from *at up to end, leaves *at after its NUL (or at end) and
// returns it as UTF-8, cut at kValueCharacterLimit; a lone surrogate becomes U+FFFD.
std::string ReadUtf16(const std::string& bytes, std::size_t* at, std::size_t end) {
  std::string text;
  std::size_t characters = 0;
  while (*at + 2 <= end) {
    std::uint32_t unit = Word(bytes, *at);
    *at += 2;
    if (unit == 0) break;
    if (unit >= 0xD800 && unit < 0xDC00 && *at + 2 <= end) {
      std::uint32_t low = Word(bytes, *at);
      if (low >= 0xDC00 && low < 0xE000) {
        *at += 2;
        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
      } else {
        unit = 0xFFFD;
      }
    } else if (unit >= 0xD800 && unit < 0xE000) {
      unit = 0xFFFD;
    }
    if (characters++ < kValueCharacterLimit) AppendUtf8(unit, &text);
  }
  return text;
}

// One block: its header read, its children's span known.
struct Block {
  std::uint16_t valueLength = 0;
  std::uint16_t type = 0;
  std::string key;
  std::size_t valueStart = 0;  // 4-aligned, after the key
  std::size_t end = 0;         // the block's own end, never past its parent's
};

// Reads the block header at `at` within limit; nothing when no whole header fits.
std::optional<Block> ReadBlock(const std::string& bytes, std::size_t at, std::size_t limit) {
  if (at + 6 > limit) return std::nullopt;
  const std::size_t length = Word(bytes, at);
  if (length < 6 || at + length > limit) return std::nullopt;
  Block block;
  block.end = at + length;
  block.valueLength = Word(bytes, at + 2);
  block.type = Word(bytes, at + 4);
  std::size_t cursor = at + 6;
  block.key = ReadUtf16(bytes, &cursor, block.end);
  block.valueStart = AlignToFour(cursor);
  return block;
}

std::string FormatFixedVersion(std::uint32_t high, std::uint32_t low) {
  return std::to_string(high >> 16) + "." + std::to_string(high & 0xFFFF) + "." +
         std::to_string(low >> 16) + "." + std::to_string(low & 0xFFFF);
}

// Visits the children of the block from `first` on, each aligned to four bytes; calls visit
// with each child read. Every child takes at least six bytes, so the walk ends.
template <typename Visit>
void ForEachChild(const std::string& bytes, std::size_t first, std::size_t end, Visit visit) {
  std::size_t at = AlignToFour(first);
  while (at < end) {
    std::optional<Block> child = ReadBlock(bytes, at, end);
    if (!child) return;
    visit(*child);
    at = AlignToFour(child->end);
  }
}

// Takes ProductVersion and FileVersion from the strings of one table, keeping values found first.
void ReadStringTable(const std::string& bytes, const Block& table, VersionResource* resource) {
  ForEachChild(bytes, table.valueStart, table.end, [&](const Block& entry) {
    std::string* field = entry.key == "ProductVersion" ? &resource->productVersion
                         : entry.key == "FileVersion"  ? &resource->fileVersion
                                                       : nullptr;
    if (field == nullptr || !field->empty()) return;
    std::size_t cursor = entry.valueStart;
    *field = ReadUtf16(bytes, &cursor, entry.end);
  });
}

}  // namespace

std::optional<VersionResource> ParseVersionResource(const std::string& input) {
  const std::string bytes = input.substr(0, kVersionResourceLimit);
  std::optional<Block> root = ReadBlock(bytes, 0, bytes.size());
  if (!root || root->key != "VS_VERSION_INFO") return std::nullopt;
  VersionResource resource;
  std::size_t children = root->valueStart;
  if (root->valueLength >= kFixedInfoSize && root->valueStart + kFixedInfoSize <= root->end) {
    const std::size_t at = root->valueStart;
    if (DoubleWord(bytes, at) == kFixedInfoSignature) {
      resource.fixedFileVersion = FormatFixedVersion(DoubleWord(bytes, at + 8), DoubleWord(bytes, at + 12));
      resource.fixedProductVersion =
          FormatFixedVersion(DoubleWord(bytes, at + 16), DoubleWord(bytes, at + 20));
    }
    children = at + root->valueLength;
  }
  // Three levels below the root are read: StringFileInfo, its tables, their strings.
  ForEachChild(bytes, children, root->end, [&](const Block& info) {
    if (info.key != "StringFileInfo") return;
    ForEachChild(bytes, info.valueStart, info.end,
                 [&](const Block& table) { ReadStringTable(bytes, table, &resource); });
  });
  return resource;
}

std::string ProgramVersionOf(const VersionResource& resource) {
  // A fixed part of all zeros says nothing.
  const std::string none = "0.0.0.0";
  for (const std::string* text : {&resource.productVersion, &resource.fileVersion,
                                  &resource.fixedProductVersion, &resource.fixedFileVersion}) {
    if (!text->empty() && *text != none && BundleVersionsOf(*text)) return *text;
  }
  return "";
}

std::optional<BundleVersions> BundleVersionsOf(const std::string& versionText) {
  const std::size_t first = versionText.find_first_of("0123456789");
  if (first == std::string::npos) return std::nullopt;
  std::string numbers[4];
  int count = 0;
  std::size_t at = first;
  while (count < 4) {
    std::size_t digitsEnd = versionText.find_first_not_of("0123456789", at);
    if (digitsEnd == std::string::npos) digitsEnd = versionText.size();
    // Leading zeros dropped, and at most nine digits, so every number fits 32 bits.
    std::string digits = versionText.substr(at, digitsEnd - at);
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
    numbers[count++] = digits.substr(0, 9);
    if (digitsEnd >= versionText.size()) break;
    const char separator = versionText[digitsEnd];
    if (separator != '.' && separator != ',') break;
    at = versionText.find_first_not_of(' ', digitsEnd + 1);
    if (at == std::string::npos || versionText[at] < '0' || versionText[at] > '9') break;
  }
  BundleVersions versions;
  for (int i = 0; i < count; ++i) {
    const std::string part = (i == 0 ? "" : ".") + numbers[i];
    if (i < 3) versions.shortVersion += part;
    versions.bundleVersion += part;
  }
  return versions;
}
