// Fuzzes the version resource parser: whatever the bytes, it reads within them, ends, and any
// version it finds turns into Info.plist numbers of digits and dots only.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "pe/version_resource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::optional<VersionResource> resource = ParseVersionResource(bytes);
  if (!resource) return 0;
  for (const std::string* text : {&resource->productVersion, &resource->fileVersion}) {
    if (text->size() > 4 * 256) std::abort();
  }
  std::optional<BundleVersions> versions = BundleVersionsOf(ProgramVersionOf(*resource));
  if (versions) {
    for (const std::string* text : {&versions->shortVersion, &versions->bundleVersion}) {
      if (text->empty() || text->find_first_not_of("0123456789.") != std::string::npos) std::abort();
    }
  }
  return 0;
}
