// Whether the wrapper bundle can work in the place where it lies, checked before anything is
// started or changed: its Contents can be written by this user, its Wine prefix is this user's,
// and the companion it needs before a start is there. A bundle that cannot work says why, once.
#ifndef QUILLON_ENGINE_WHERE_IT_LIES_H_
#define QUILLON_ENGINE_WHERE_IT_LIES_H_

#include <string>

#include "bundle/bundle_paths.h"
#include "display/x11_server.h"

// Why a bundle cannot work where it lies.
enum class PlaceFault {
  kNone,
  kReadOnlyVolume,       // a path it must write lies on a read-only volume
  kNotWritable,          // this user may not write a path it must write
  kPrefixOfAnotherUser,  // its Wine prefix belongs to another user, which Wine refuses
  kMissingCompanion,     // a companion program is missing or cannot be run
};

// The first fault found, with the path it concerns.
struct PlaceFinding {
  PlaceFault fault = PlaceFault::kNone;
  std::string path;
};

// Returns the Wine prefix of the bundle: Contents/SharedSupport/Ambergate/support/default.
std::string WinePrefixOf(const BundlePaths& paths);

// Returns the first reason why the bundle cannot work where it lies, looking in this order: the
// folders it writes (Contents, MacOS, Resources/Logs when there), the state files and logs that
// already lie there, the Wine prefix (its owner, then its write access), the pidof program.
// Reads only; the engine is left to IsEngineInstalled and a missing Logs folder to the X11 start.
PlaceFinding FindPlaceFault(const BundlePaths& paths);

// Returns the message for finding; "" for kNone.
std::string PlaceFaultMessage(const PlaceFinding& finding);

// Returns true when the bundle can work where it lies; otherwise shows the message for the
// first fault and returns false, having started and changed nothing.
bool IsUsableWhereItLies(const BundlePaths& paths);

// Returns the message for an X11 application name that GetQVX11AppName left empty for the
// bundle whose MacOS folder is macos: the missing marker only when it looked; otherwise the
// place's fault when there is one, else why it could not look.
std::string X11AppNotFoundMessage(const std::string& macos, X11Lookup lookup);

#endif  // QUILLON_ENGINE_WHERE_IT_LIES_H_
