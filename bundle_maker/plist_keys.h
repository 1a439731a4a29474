// Removing top-level string entries from Info.plist text written one element per line, for the
// identity keys a new program no longer gives (a version it does not have).
#ifndef QUILLON_BUNDLE_MAKER_PLIST_KEYS_H_
#define QUILLON_BUNDLE_MAKER_PLIST_KEYS_H_

#include <string>
#include <vector>

// Returns text without the key line "\t<key>K</key>" of each of keys and the one value line
// after it when that line is "\t<string>...</string>"; a key written any other way stays, as
// does every other line, byte for byte.
std::string RemovePlistStringKeys(const std::string& text, const std::vector<std::string>& keys);

#endif  // QUILLON_BUNDLE_MAKER_PLIST_KEYS_H_
