// What this process may do with a path of the bundle: write it, own it, and tell whether a file
// changed meanwhile. The system's own judgement (faccessat for the effective user) decides, so a
// read-only volume, a folder of another user and an access list all count as they really are.
#ifndef QUILLON_PLATFORM_FILE_ACCESS_H_
#define QUILLON_PLATFORM_FILE_ACCESS_H_

#include <cstdint>
#include <string>

// How far this process may write a path.
enum class WriteAccess {
  kWritable,        // it may (for a folder: create and remove entries in it)
  kMissing,         // nothing lies there, or a folder on the way is missing
  kReadOnlyVolume,  // the volume it lies on is mounted read-only (a disk image, a read-only mount)
  kDenied,          // the permissions (another user's folder, a read-only mode) do not let it
};

// Returns how far this process's effective user may write path (links followed); a folder must
// also be searchable, since entries are created in it by name.
WriteAccess CheckWriteAccess(const std::string& path);

// Returns true when path exists (links followed) and is a folder.
bool IsFolder(const std::string& path);

// Returns true when path exists (links followed) and its owner is not this process's effective user.
bool IsOwnedByAnotherUser(const std::string& path);

// What identifies a file's content at one moment: a file that is created, replaced or written
// (a truncation too) gets another stamp.
struct FileStamp {
  bool exists = false;
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t modifiedSeconds = 0;
  int64_t modifiedNanoseconds = 0;
  int64_t changedSeconds = 0;
  int64_t changedNanoseconds = 0;
};

// Returns the stamp of path as it is now (links followed); exists is false when nothing lies there.
FileStamp StampFile(const std::string& path);

// Returns true when path now exists and its stamp differs from before: it was written meanwhile.
bool HasFileBeenWrittenSince(const std::string& path, const FileStamp& before);

#endif  // QUILLON_PLATFORM_FILE_ACCESS_H_
