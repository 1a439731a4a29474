/*
 * Reads the identity keys from Info.plist text with the property-list parser and warns for each
 * key that is missing, is not a string, or is empty. CheckIdentity loads the file and hands its
 * text to CheckIdentityData. That function warns per key in kUses order, then checks the
 * identifier's characters, then checks whether the icon file below Resources can be read. Only
 * when no warning arose does it emit one ok finding summing up the values.
 */
#include "checker/identity_check.h"

#include <optional>

#include "bundle/identity_keys.h"
#include "bundle/text_file.h"
#include "checker/plist_parser.h"

namespace {

// What goes amiss without each key.
struct IdentityKeyUse {
  const char* key;
  // Follows "so " in the warning and reads as the consequence of the gap.
  const char* without;
};

// The order of these rows sets the order of the per-key warnings.
const IdentityKeyUse kUses[] = {
    {kBundleIdentifierKey,
     "macOS keys the bundle's preferences, permissions and Launch Services record on it"},
    {kBundleDisplayNameKey, "Finder shows the folder's name instead"},
    {kBundleShortVersionKey, "Finder shows no version"},
    {kBundleVersionKey, "Launch Services cannot tell this build from another"},
    {kInfoDictionaryVersionKey, "macOS expects \"6.0\" there"},
    {kBundleIconFileKey, "Finder and the desktop menu show a generic icon"},
};

const char kIdentityAdvice[] =
    "make the bundle again with quillon-bundle (or run its set-program), which writes the identity "
    "keys; or add the key as a <string> entry";

bool IsIdentifierCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.';
}

}  // namespace

std::vector<Finding> CheckIdentityData(const std::string& contents, const std::string& data) {
  std::vector<std::string> keys;
  for (const IdentityKeyUse& use : kUses) keys.push_back(use.key);
  const ParsedPlist parsed = ParsePlist(data, keys);
  if (!parsed.readable) return {};

  std::vector<Finding> findings;
  auto warn = [&](const std::string& text, const std::string& advice) {
    findings.push_back({Severity::kWarning, kAreaIdentity, text, advice});
  };
  auto valueOf = [&](const char* key) -> std::optional<std::string> {
    auto entry = parsed.entries.find(key);
    // A key held in another element, such as <integer>, or an empty string counts as absent.
    if (entry == parsed.entries.end() || entry->second.element != "string" || entry->second.text.empty()) {
      return std::nullopt;
    }
    return entry->second.text;
  };
  for (const IdentityKeyUse& use : kUses) {
    if (!valueOf(use.key)) {
      // Tells a key with a wrong or empty value apart from one not in the dictionary at all.
      const bool present = parsed.entries.count(use.key) != 0;
      warn(std::string(use.key) + (present ? " is no text or empty, so " : " is missing, so ") + use.without,
           kIdentityAdvice);
    }
  }
  const std::optional<std::string> identifier = valueOf(kBundleIdentifierKey);
  if (identifier) {
    // A plain identifier needs at least one dot and only allowed characters; "My Game" fails on
    // both the blank and the missing dot.
    bool plain = identifier->find('.') != std::string::npos;
    for (char c : *identifier) plain = plain && IsIdentifierCharacter(c);
    if (!plain) {
      warn(std::string(kBundleIdentifierKey) + " " + ShowValue(*identifier) +
               " is not a reverse-DNS name of A-Z, a-z, 0-9, \"-\" and \".\", which macOS requires",
           kIdentityAdvice);
    }
  }
  const std::optional<std::string> icon = valueOf(kBundleIconFileKey);
  std::string iconFile;
  if (icon) {
    // macOS adds the .icns extension to a name without one.
    iconFile = "Resources/" + (icon->find('.') == std::string::npos ? *icon + ".icns" : *icon);
    // Any slash fails at once, so "../Resources/X.icns" warns even when the file exists; otherwise
    // ReadRegularFile must succeed on the file.
    if (icon->find('/') != std::string::npos || !ReadRegularFile(contents + "/" + iconFile, 1)) {
      warn(std::string(kBundleIconFileKey) + " names " + ShowValue(iconFile) +
               ", which is no readable file, so a generic icon shows",
           "make the bundle again with quillon-bundle, or put the icns file there");
    }
  }
  // The dereferences below hold only because no warning means the identifier, the name, both
  // versions and the icon were all non-empty strings.
  if (findings.empty()) {
    findings.push_back({Severity::kOk, kAreaIdentity,
                        "identifier " + ShowValue(*identifier) + ", name " +
                            ShowValue(*valueOf(kBundleDisplayNameKey)) + ", version " +
                            ShowValue(*valueOf(kBundleShortVersionKey)) + " (" +
                            *valueOf(kBundleVersionKey) + "), icon " + ShowValue(iconFile),
                        ""});
  }
  return findings;
}

std::vector<Finding> CheckIdentity(const std::string& contents) {
  const std::optional<std::string> data = ReadRegularFile(contents + "/Info.plist");
  if (!data) return {};
  return CheckIdentityData(contents, *data);
}
