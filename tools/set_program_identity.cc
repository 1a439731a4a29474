/*
 * Runs the set-program edit first. Only when that edit succeeded and names a bundle does it write
 * the bundle's icon and version from the newly set program, working in a scratch folder that is
 * removed afterwards. It then prints the identity keys written, or why they could not be, warns
 * about the program's DLLs and ends with the line that tells how to start the bundle. The exit
 * status is the edit's own, or 1 when only the identity step failed.
 */
#include "tools/set_program_identity.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>

#include "bundle_maker/identity_update.h"
#include "bundle_maker/set_program_command.h"
#include "checker/bundle_locate.h"
#include "tools/dll_warnings.h"
#include "tools/installer_command.h"

namespace fs = std::filesystem;

int RunSetProgramWithIdentity(const std::vector<std::string>& words, const CarriedFiles& carried) {
  SetProgramDone done;
  const int status = RunSetProgramCommand(words, &done);
  // A refused edit, or one that names no bundle, returns its status with no identity work.
  if (status != 0 || done.contents.empty()) return status;

  const char* tmp = std::getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp.
  std::string scratch = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/quillon-bundle.XXXXXX";
  const BundlePaths paths = PathsForContents(done.contents);
  std::string failed;
  BundleIdentity identity;
  // mkdtemp fills in the XXXXXX in the string's own buffer, so scratch then names the created
  // folder.
  if (mkdtemp(&scratch[0]) == nullptr) {
    failed = "cannot create a scratch folder (TMPDIR or /tmp)";
  } else {
    failed = UpdateBundleIdentity(paths, paths.driveC + done.program, DefaultIconIn(carried), scratch, &identity);
    std::error_code error;
    fs::remove_all(scratch, error);
  }
  if (!failed.empty()) {
    std::fprintf(stderr,
                 "quillon-bundle set-program: the program is set, but its icon and version could not be "
                 "written: %s\n", failed.c_str());
  } else {
    for (const PlistEntry& entry : identity.keys) {
      std::printf("quillon-bundle set-program: %s = %s\n", entry.key.c_str(), entry.value.c_str());
    }
    if (!identity.note.empty()) std::printf("quillon-bundle set-program: note: %s\n", identity.note.c_str());
  }
  // The DLL warnings and the start line are printed even when the identity step failed, since the
  // program is set either way.
  PrintDllWarnings(paths.driveC + done.program, paths.driveC, "quillon-bundle set-program");
  std::printf("%s\n", StartLineOf("quillon-bundle set-program", done.contents).c_str());
  return failed.empty() ? 0 : 1;
}
