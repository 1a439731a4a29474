// The binary Xauthority format (family, address, display number, name, data; each 16-bit
// length big-endian) and the lookup of a display's MIT-MAGIC-COOKIE-1 in it. Pure functions.
#ifndef QUILLON_X11_SERVER_XAUTHORITY_H_
#define QUILLON_X11_SERVER_XAUTHORITY_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The address families an Xauthority entry names.
inline constexpr uint16_t kFamilyInternet = 0;
inline constexpr uint16_t kFamilyInternet6 = 6;
inline constexpr uint16_t kFamilyLocal = 256;   // the address is the host's name
inline constexpr uint16_t kFamilyWild = 65535;  // any address

// The most bytes of an Xauthority file that are read; real ones hold a few hundred.
inline constexpr std::size_t kXauthorityReadLimit = std::size_t{1} << 20;

// One entry of an Xauthority file.
struct XauthEntry {
  uint16_t family = 0;
  std::string address;
  std::string number;  // the display number as decimal text; empty matches any
  std::string name;    // the authorization protocol, such as MIT-MAGIC-COOKIE-1
  std::string data;
};

// Returns the entries at the start of bytes, in order, up to the first one that is cut short.
std::vector<XauthEntry> ParseXauthority(const std::string& bytes);

// Returns the bytes of entry in the file format; fields longer than 65535 bytes are cut to that.
std::string ComposeXauthorityEntry(const XauthEntry& entry);

// An address under which a display may be listed.
struct XauthAddress {
  uint16_t family = 0;
  std::string address;
};

// Returns the data of the first MIT-MAGIC-COOKIE-1 entry for display number that is listed
// under one of addresses or under FamilyWild, as libxcb picks it; nothing when none is.
std::optional<std::string> FindCookie(const std::vector<XauthEntry>& entries,
                                      const std::vector<XauthAddress>& addresses,
                                      const std::string& number);

#endif  // QUILLON_X11_SERVER_XAUTHORITY_H_
