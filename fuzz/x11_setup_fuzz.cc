// Fuzzes QVX11Server's reading of a client's connection setup: whatever the bytes, the reader
// stays within them, a whole setup is rewritten into one that reads back with the same byte
// order and versions and the new authorization, and a server answer's reason stays within it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "x11_server/x11_setup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const ClientSetup setup = ParseClientSetup(bytes);
  if (setup.state == SetupState::kInvalid && !bytes.empty() && (bytes[0] == 'B' || bytes[0] == 'l')) {
    std::abort();
  }
  if (setup.state == SetupState::kComplete) {
    if (setup.length > bytes.size() || setup.length > kLargestSetupBytes) std::abort();
    if (setup.length % 4 != 0 || setup.authName.size() > 65535 || setup.authData.size() > 65535) {
      std::abort();
    }
    const std::string cookie = bytes.substr(0, 16);
    const std::string rewritten = RewriteClientSetup(setup, kMitMagicCookie, cookie);
    const ClientSetup again = ParseClientSetup(rewritten);
    if (again.state != SetupState::kComplete || again.length != rewritten.size() ||
        again.byteOrder != setup.byteOrder || again.majorVersion != setup.majorVersion ||
        again.minorVersion != setup.minorVersion || again.authName != kMitMagicCookie ||
        again.authData != cookie) {
      std::abort();
    }
    // The client's own setup, composed again, is the bytes it sent but for the unused ones.
    const std::string same = ComposeClientSetup(setup.byteOrder, setup.majorVersion,
                                                setup.minorVersion, setup.authName, setup.authData);
    if (same.size() != setup.length) std::abort();
  }
  if (SetupAnswerReason(bytes).size() > bytes.size()) std::abort();
  return 0;
}
