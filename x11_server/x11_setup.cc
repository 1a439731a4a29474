/*
 * Reads and writes the first message an X11 client sends and reads the first bytes of the server's
 * answer. ParseClientSetup takes the byte order from byte 0 and reads every later 16-bit field in
 * that order through Read16, then works out the padded total length before it cuts out the name
 * and data. ComposeClientSetup writes the same layout through Append16, and RewriteClientSetup
 * passes a parsed setup's byte order and versions back into it with new authorization.
 * SetupAnswerOf and SetupAnswerReason read the reply.
 */
#include "x11_server/x11_setup.h"

#include <algorithm>

namespace {

// Returns n rounded up to a multiple of four, as the protocol pads its strings.
std::size_t Padded(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

// Returns the 16-bit number at bytes[at] in the byte order byteOrder.
uint16_t Read16(const std::string& bytes, std::size_t at, char byteOrder) {
  // The caller must make sure that at + 1 is inside bytes. Any order other than 'B' reads
  // little-endian: bytes 0x0b 0x00 give 11 with 'l' and 2816 with 'B'.
  const auto first = static_cast<uint8_t>(bytes[at]);
  const auto second = static_cast<uint8_t>(bytes[at + 1]);
  return byteOrder == 'B' ? static_cast<uint16_t>(first << 8 | second)
                          : static_cast<uint16_t>(second << 8 | first);
}

// Appends the 16-bit number value in byteOrder.
void Append16(std::string* bytes, uint16_t value, char byteOrder) {
  const char high = static_cast<char>(value >> 8);
  const char low = static_cast<char>(value & 0xff);
  if (byteOrder == 'B') {
    bytes->push_back(high);
    bytes->push_back(low);
  } else {
    bytes->push_back(low);
    bytes->push_back(high);
  }
}

}  // namespace

ClientSetup ParseClientSetup(const std::string& bytes) {
  ClientSetup setup;
  // With no bytes, the setup stays kIncomplete with byteOrder 0, since more bytes may still come.
  if (bytes.empty()) return setup;
  // The first byte alone decides kInvalid, before the rest of the header has arrived.
  if (bytes[0] != 'B' && bytes[0] != 'l') {
    setup.state = SetupState::kInvalid;
    return setup;
  }
  setup.byteOrder = bytes[0];
  // The byte order is known but the header is short, so the result stays kIncomplete with length
  // 0.
  if (bytes.size() < kSetupHeaderBytes) return setup;
  setup.majorVersion = Read16(bytes, 2, setup.byteOrder);
  setup.minorVersion = Read16(bytes, 4, setup.byteOrder);
  const std::size_t nameLength = Read16(bytes, 6, setup.byteOrder);
  const std::size_t dataLength = Read16(bytes, 8, setup.byteOrder);
  // For example, name 18 and data 16 give 12 + 20 + 16 = 48. The largest lengths, 65535 each, give
  // 12 + 65536 + 65536.
  setup.length = kSetupHeaderBytes + Padded(nameLength) + Padded(dataLength);
  // length is already set here, so a caller waiting for more bytes knows how many the setup needs.
  if (bytes.size() < setup.length) return setup;
  // Any bytes past length, such as the requests that follow, are left alone.
  setup.authName = bytes.substr(kSetupHeaderBytes, nameLength);
  setup.authData = bytes.substr(kSetupHeaderBytes + Padded(nameLength), dataLength);
  setup.state = SetupState::kComplete;
  return setup;
}

std::string ComposeClientSetup(char byteOrder, uint16_t majorVersion, uint16_t minorVersion,
                               const std::string& authName, const std::string& authData) {
  // The cut keeps each size within the 16-bit length field, so the casts below do not wrap.
  const std::string name = authName.substr(0, 65535);
  const std::string data = authData.substr(0, 65535);
  std::string bytes;
  bytes.reserve(kSetupHeaderBytes + Padded(name.size()) + Padded(data.size()));
  bytes.push_back(byteOrder);
  bytes.push_back('\0');
  Append16(&bytes, majorVersion, byteOrder);
  Append16(&bytes, minorVersion, byteOrder);
  Append16(&bytes, static_cast<uint16_t>(name.size()), byteOrder);
  Append16(&bytes, static_cast<uint16_t>(data.size()), byteOrder);
  // These two unused bytes complete the 12-byte header.
  bytes.append(2, '\0');
  bytes += name;
  // This pads to a multiple of four: a 2-byte name gets 2 NULs.
  bytes.append(Padded(name.size()) - name.size(), '\0');
  bytes += data;
  bytes.append(Padded(data.size()) - data.size(), '\0');
  return bytes;
}

std::string RewriteClientSetup(const ClientSetup& setup, const std::string& authName,
                               const std::string& authData) {
  // The authorization already in setup is dropped. Only its byte order and versions carry over.
  return ComposeClientSetup(setup.byteOrder, setup.majorVersion, setup.minorVersion, authName,
                            authData);
}

SetupAnswer SetupAnswerOf(uint8_t firstByte) {
  // Bytes 0, 1 and 2 map directly to kFailed, kSuccess and kAuthenticate. Every byte above 2 gives
  // kUnknown.
  return firstByte <= 2 ? static_cast<SetupAnswer>(firstByte) : SetupAnswer::kUnknown;
}

std::string SetupAnswerReason(const std::string& answer) {
  // Both reply kinds have 8 bytes before their text. A shorter answer gives "".
  if (answer.size() < 8) return "";
  const SetupAnswer kind = SetupAnswerOf(static_cast<uint8_t>(answer[0]));
  if (kind == SetupAnswer::kFailed) {
    // For a failure, byte 1 holds the reason's length. A 22-byte reason needs 30 bytes in all, or
    // "" is returned.
    const std::size_t length = static_cast<uint8_t>(answer[1]);
    if (answer.size() < 8 + length) return "";
    return answer.substr(8, length);
  }
  if (kind == SetupAnswer::kAuthenticate) {
    // The reason fills the rest, padded with NUL bytes.
    std::string reason = answer.substr(8);
    // Cuts at the first NUL, which drops the padding: "nope" followed by 4 NULs gives "nope". A
    // reason that contains a NUL is cut there too.
    reason.erase(std::find(reason.begin(), reason.end(), '\0'), reason.end());
    return reason;
  }
  // A success or an unknown answer has no reason.
  return "";
}
