// The bundle's identity for Finder and Launch Services: its identifier, name, versions and
// icon. A missing piece is a warning: the launchers never read these keys.
#ifndef QUILLON_CHECKER_IDENTITY_CHECK_H_
#define QUILLON_CHECKER_IDENTITY_CHECK_H_

#include <string>
#include <vector>

#include "checker/finding.h"

// Returns the findings for the identity keys of the Info.plist text data in the bundle whose
// Contents folder is contents: a warning for each key missing, odd or naming a missing icon
// file, else one ok finding; none when a property-list parser cannot read data (the Info.plist
// check says so).
std::vector<Finding> CheckIdentityData(const std::string& contents, const std::string& data);

// Returns CheckIdentityData for the bundle's Info.plist; none when it cannot be read.
std::vector<Finding> CheckIdentity(const std::string& contents);

#endif  // QUILLON_CHECKER_IDENTITY_CHECK_H_
