/*
 * Reads and writes Xauthority entries and picks a display's cookie from them. ParseXauthority
 * walks the bytes with one offset, which Read16 and ReadCounted advance only after checking that
 * enough bytes remain. ComposeXauthorityEntry writes the same big-endian layout, and FindCookie
 * filters parsed entries by protocol, display number and address.
 */
#include "x11_server/xauthority.h"

#include "x11_server/x11_setup.h"

namespace {

// Reads a big-endian 16-bit number at *at; false when the bytes end first.
bool Read16(const std::string& bytes, std::size_t* at, uint16_t* value) {
  // Subtracting instead of adding cannot overflow. It relies on *at never passing size, which
  // every checked advance keeps. On false, *at is not moved.
  if (bytes.size() - *at < 2) return false;
  *value = static_cast<uint16_t>(static_cast<uint8_t>(bytes[*at]) << 8 |
                                 static_cast<uint8_t>(bytes[*at + 1]));
  *at += 2;
  return true;
}

// Reads a counted string at *at; false when the bytes end first.
bool ReadCounted(const std::string& bytes, std::size_t* at, std::string* value) {
  uint16_t length = 0;
  // On failure, *at may already be past the length field, which is harmless because
  // ParseXauthority stops.
  if (!Read16(bytes, at, &length) || bytes.size() - *at < length) return false;
  *value = bytes.substr(*at, length);
  *at += length;
  return true;
}

// Appends value with its big-endian 16-bit length, cut to 65535 bytes.
void AppendCounted(std::string* bytes, const std::string& value) {
  // The length must fit in two bytes: a 70000-byte value writes 65535 and its first 65535 bytes.
  const std::size_t length = value.size() < 65535 ? value.size() : 65535;
  bytes->push_back(static_cast<char>(length >> 8));
  bytes->push_back(static_cast<char>(length & 0xff));
  bytes->append(value, 0, length);
}

}  // namespace

std::vector<XauthEntry> ParseXauthority(const std::string& bytes) {
  std::vector<XauthEntry> entries;
  std::size_t at = 0;
  while (at < bytes.size()) {
    XauthEntry entry;
    // An entry cut short is dropped along with everything after it.
    if (!Read16(bytes, &at, &entry.family) || !ReadCounted(bytes, &at, &entry.address) ||
        !ReadCounted(bytes, &at, &entry.number) || !ReadCounted(bytes, &at, &entry.name) ||
        !ReadCounted(bytes, &at, &entry.data)) {
      break;
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::string ComposeXauthorityEntry(const XauthEntry& entry) {
  std::string bytes;
  // The high byte comes first: family 256 is written as 0x01 0x00.
  bytes.push_back(static_cast<char>(entry.family >> 8));
  bytes.push_back(static_cast<char>(entry.family & 0xff));
  AppendCounted(&bytes, entry.address);
  AppendCounted(&bytes, entry.number);
  AppendCounted(&bytes, entry.name);
  AppendCounted(&bytes, entry.data);
  return bytes;
}

std::optional<std::string> FindCookie(const std::vector<XauthEntry>& entries,
                                      const std::vector<XauthAddress>& addresses,
                                      const std::string& number) {
  for (const XauthEntry& entry : entries) {
    if (entry.name != kMitMagicCookie) continue;
    // An empty number matches every display.
    if (!entry.number.empty() && entry.number != number) continue;
    // A FamilyWild entry matches whatever the address is. Any other entry needs both family and
    // address equal to one of addresses.
    bool listed = entry.family == kFamilyWild;
    for (const XauthAddress& address : addresses) {
      if (entry.family == address.family && entry.address == address.address) listed = true;
    }
    // The first match in file order wins, and later entries are not looked at.
    if (listed) return entry.data;
  }
  return std::nullopt;
}
