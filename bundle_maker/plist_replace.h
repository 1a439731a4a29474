// Replacing Info.plist by a new text that was written beside it and read back first.
#ifndef QUILLON_BUNDLE_MAKER_PLIST_REPLACE_H_
#define QUILLON_BUNDLE_MAKER_PLIST_REPLACE_H_

#include <string>

// Writes text into the file temporary, replacing what it held; returns "" when it was written
// whole, else the error (and nothing is left at temporary).
std::string WriteBesidePlist(const std::string& temporary, const std::string& text);

// Renames temporary over infoPlist, giving it infoPlist's permissions first; returns "" when
// done, else the error (and temporary is removed, infoPlist left as it was).
std::string ReplacePlistWith(const std::string& temporary, const std::string& infoPlist);

#endif  // QUILLON_BUNDLE_MAKER_PLIST_REPLACE_H_
