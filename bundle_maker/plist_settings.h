// Writing settings into a made bundle's Info.plist so that they are read back exactly, or not at
// all: the edit, a new file beside the old one, the read-back, the replacement.
#ifndef QUILLON_BUNDLE_MAKER_PLIST_SETTINGS_H_
#define QUILLON_BUNDLE_MAKER_PLIST_SETTINGS_H_

#include <string>
#include <vector>

#include "bundle/bundle_paths.h"
#include "bundle/plist_layout.h"

// Writes settings into the Info.plist of the bundle at paths: the edited text goes into
// temporaryName beside it and replaces it only once a property-list parser and the launchers'
// reader both read every value back exactly; returns "" when done, otherwise why Info.plist was
// left unchanged (and nothing is left beside it).
std::string WriteInfoPlistSettings(const BundlePaths& paths, const std::vector<PlistSetting>& settings,
                                   const std::string& temporaryName);

#endif  // QUILLON_BUNDLE_MAKER_PLIST_SETTINGS_H_
