// The X11 connection setup: what a client sends first (byte order, protocol version and the
// authorization it offers) and the first byte of the server's answer. Pure functions over bytes.
#ifndef QUILLON_X11_SERVER_X11_SETUP_H_
#define QUILLON_X11_SERVER_X11_SETUP_H_

#include <cstddef>
#include <cstdint>
#include <string>

// The authorization protocol that X servers and Xauthority files share.
inline constexpr char kMitMagicCookie[] = "MIT-MAGIC-COOKIE-1";

// The fixed part of a client's setup: byte order, unused byte, major and minor version, the
// lengths of the authorization name and data, two unused bytes.
inline constexpr std::size_t kSetupHeaderBytes = 12;

// The most bytes a client's setup can take: the header and two padded 16-bit lengths.
inline constexpr std::size_t kLargestSetupBytes = kSetupHeaderBytes + 2 * 65536;

// How far the bytes a client sent make up its setup.
enum class SetupState {
  kIncomplete,  // a valid beginning: more bytes are needed
  kComplete,    // the whole setup is there (more bytes may follow it)
  kInvalid      // the first byte is neither 'B' nor 'l'
};

// A client's setup as read from its bytes.
struct ClientSetup {
  SetupState state = SetupState::kIncomplete;
  char byteOrder = 0;          // 'B' (most significant byte first) or 'l'
  uint16_t majorVersion = 0;
  uint16_t minorVersion = 0;
  std::string authName;        // the authorization protocol's name, unpadded
  std::string authData;        // its data, unpadded
  std::size_t length = 0;      // the setup's bytes with padding; set once the header is there
};

// Returns the setup at the start of bytes: kIncomplete while fewer bytes than its header and
// padded name and data are there, kInvalid for a first byte other than 'B' or 'l'.
ClientSetup ParseClientSetup(const std::string& bytes);

// Returns the bytes of a setup in byteOrder with the versions given and the authorization name
// and data, each padded to a multiple of four bytes; both empty for none. Name and data longer
// than 65535 bytes are cut to that.
std::string ComposeClientSetup(char byteOrder, uint16_t majorVersion, uint16_t minorVersion,
                               const std::string& authName, const std::string& authData);

// Returns setup's bytes with its authorization replaced by authName and authData, keeping its
// byte order and versions; setup must be complete.
std::string RewriteClientSetup(const ClientSetup& setup, const std::string& authName,
                               const std::string& authData);

// What a server answered to a setup, from its first byte.
enum class SetupAnswer { kFailed = 0, kSuccess = 1, kAuthenticate = 2, kUnknown = 3 };

// Returns the answer its first byte gives (0 failed, 1 success, 2 authenticate).
SetupAnswer SetupAnswerOf(uint8_t firstByte);

// Returns the reason text of a failed or authenticate answer when its bytes hold it whole (the
// reason's length is byte 1 for a failure; for both the text starts at byte 8), else "".
std::string SetupAnswerReason(const std::string& answer);

#endif  // QUILLON_X11_SERVER_X11_SETUP_H_
