/*
 * Splits a path after its leading slash at each slash and faults any component that is exactly "."
 * or "..".
 */
#include "checker/drive_c_path.h"

DriveCPathFault FaultInDriveCPath(const std::string& path) {
  if (path.empty() || path[0] != '/') return DriveCPathFault::kNotAbsolute;
  std::string::size_type begin = 1;
  // Using <= checks the final part too; "/X/" yields an empty last part, which passes.
  while (begin <= path.size()) {
    std::string::size_type end = path.find('/', begin);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(begin, end - begin);
    if (part == "." || part == "..") return DriveCPathFault::kDotComponent;
    begin = end + 1;
  }
  return DriveCPathFault::kNone;
}
