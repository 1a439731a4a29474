/*
 * Builds bundle identifiers from bundle names, and the ordered identity key lists for a wrapper
 * bundle and its Brackenfold.app, both starting from BundleIdentifierFor.
 */
#include "bundle_maker/identity.h"

#include <cstdint>
#include <cstdio>

namespace {

// Standard 32-bit FNV-1a, byte by byte, with the usual offset basis and prime; the unsigned
// multiply wraps modulo 2^32.
std::uint32_t HashFnv1a(const std::string& text) {
  std::uint32_t hash = 2166136261u;
  for (char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  return hash;
}

bool IsIdentifierCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

}  // namespace

std::string BundleIdentifierFor(const std::string& bundleName) {
  std::string part;
  // An empty name counts as changed, so it still gets a hash: "" becomes the prefix, "-" and eight
  // hex digits.
  bool changed = bundleName.empty();
  for (char c : bundleName) {
    changed = changed || !IsIdentifierCharacter(c);
    // Each byte is tested alone, so a two-byte UTF-8 letter becomes "--": "Café" gives "Caf--"
    // before the hash.
    part += IsIdentifierCharacter(c) ? c : '-';
  }
  if (changed) {
    char hash[16];
    // The buffer holds "-", eight digits and the terminator, ten bytes of the sixteen.
    std::snprintf(hash, sizeof hash, "-%08x", static_cast<unsigned>(HashFnv1a(bundleName)));
    part += hash;
  }
  return kBundleIdentifierPrefix + part;
}

std::vector<PlistEntry> WrapperIdentityKeys(const std::string& bundleName,
                                            const std::optional<BundleVersions>& versions,
                                            const std::string& iconFile) {
  std::vector<PlistEntry> keys = {{kBundleIdentifierKey, BundleIdentifierFor(bundleName)},
                                  {kBundleDisplayNameKey, bundleName}};
  keys.push_back({kBundleShortVersionKey, versions ? versions->shortVersion : kDefaultShortVersion});
  keys.push_back({kBundleVersionKey, versions ? versions->bundleVersion : kDefaultBundleVersion});
  keys.push_back({kInfoDictionaryVersionKey, "6.0"});
  keys.push_back({kBundleIconFileKey, iconFile});
  return keys;
}

std::vector<PlistEntry> InstallerIdentityKeys(const std::string& bundleName,
                                              const std::string& iconFile) {
  return {{kBundleIdentifierKey, BundleIdentifierFor(bundleName) + kInstallerIdentifierSuffix},
          {kBundleDisplayNameKey, "Install into " + bundleName},
          {kInfoDictionaryVersionKey, "6.0"},
          {kBundleIconFileKey, iconFile}};
}
