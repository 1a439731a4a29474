// quillon-set-program: makes a Windows program below the bundle's drive_c the program its Valnor
// runs, with the Info.plist edit of `quillon-bundle set-program` (which also brings the bundle's
// icon and version up to date). Exit status 0 when written, 1 when refused (then Info.plist is
// unchanged), 2 for bad usage.
#include <string>
#include <vector>

#include "bundle_maker/set_program_command.h"

int main(int argc, char** argv) {
  return RunSetProgramCommand(std::vector<std::string>(argv + 1, argv + argc));
}
