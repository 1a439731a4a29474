// The one rule for the program and working-folder paths written into Info.plist: a path below
// drive_c that cannot lead out of it.
#ifndef QUILLON_CHECKER_DRIVE_C_PATH_H_
#define QUILLON_CHECKER_DRIVE_C_PATH_H_

#include <string>

// What is wrong with a path below drive_c.
enum class DriveCPathFault {
  kNone,          // it begins with "/" and has no "." or ".." component
  kNotAbsolute,   // it is empty or does not begin with "/"
  kDotComponent,  // a component is "." or ".." (at the end too, as in "/X/.")
};

// Returns what is wrong with path as a path below drive_c; kNone when it can be written.
DriveCPathFault FaultInDriveCPath(const std::string& path);

#endif  // QUILLON_CHECKER_DRIVE_C_PATH_H_
