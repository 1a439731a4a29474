// Fuzzes QVX11Server's Xauthority reader: whatever the bytes, the entries it reads, written
// again, are the file's first bytes, and a cookie it finds is the data of one of them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "x11_server/x11_setup.h"
#include "x11_server/xauthority.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::vector<XauthEntry> entries = ParseXauthority(bytes);
  std::string again;
  for (const XauthEntry& entry : entries) again += ComposeXauthorityEntry(entry);
  if (again.size() > bytes.size() || bytes.compare(0, again.size(), again) != 0) std::abort();
  const std::string host = entries.empty() ? "host" : entries.front().address;
  const std::string number = entries.empty() ? "0" : entries.back().number;
  const std::optional<std::string> cookie =
      FindCookie(entries, {{kFamilyLocal, host}, {kFamilyInternet, host}}, number);
  if (cookie) {
    bool found = false;
    for (const XauthEntry& entry : entries) {
      if (entry.name == kMitMagicCookie && entry.data == *cookie) found = true;
    }
    if (!found) std::abort();
  }
  return 0;
}
