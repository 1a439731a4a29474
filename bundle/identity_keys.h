// The Info.plist keys that give a bundle its identity for Finder and Launch Services, named
// once for the maker that writes them and the checker that reads them.
#ifndef QUILLON_BUNDLE_IDENTITY_KEYS_H_
#define QUILLON_BUNDLE_IDENTITY_KEYS_H_

// The keys, as Info.plist names them.
inline constexpr char kBundleIdentifierKey[] = "CFBundleIdentifier";
inline constexpr char kBundleDisplayNameKey[] = "CFBundleDisplayName";
inline constexpr char kBundleShortVersionKey[] = "CFBundleShortVersionString";
inline constexpr char kBundleVersionKey[] = "CFBundleVersion";
inline constexpr char kInfoDictionaryVersionKey[] = "CFBundleInfoDictionaryVersion";
inline constexpr char kBundleIconFileKey[] = "CFBundleIconFile";

// The identity keys every bundle should have, in the order they are checked.
inline constexpr const char* kIdentityKeys[] = {
    kBundleIdentifierKey, kBundleDisplayNameKey,     kBundleShortVersionKey,
    kBundleVersionKey,    kInfoDictionaryVersionKey, kBundleIconFileKey};

#endif  // QUILLON_BUNDLE_IDENTITY_KEYS_H_
