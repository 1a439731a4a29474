/*
 * Answers questions about paths from stat and faccessat: whether the effective user may write one,
 * whether it is a folder or another user's, and whether a file changed between two stamps.
 * StampFile records identity, size and both times, and HasFileBeenWrittenSince compares a fresh
 * stamp field by field.
 */
#include "platform/file_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

WriteAccess CheckWriteAccess(const std::string& path) {
  struct stat info;
  if (path.empty() || stat(path.c_str(), &info) != 0) {
    // An empty path counts as missing without reading errno; a stat failure other than a missing
    // entry or a non-folder on the way, such as EACCES, counts as denied.
    return errno == ENOENT || errno == ENOTDIR || path.empty() ? WriteAccess::kMissing
                                                               : WriteAccess::kDenied;
  }
  const int mode = S_ISDIR(info.st_mode) ? W_OK | X_OK : W_OK;
  // AT_EACCESS checks the effective user and groups, which a later open would use, rather than the
  // real ones.
  if (faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0) return WriteAccess::kWritable;
  if (errno == EROFS) return WriteAccess::kReadOnlyVolume;
  if (errno == ENOENT) return WriteAccess::kMissing;
  return WriteAccess::kDenied;
}

bool IsFolder(const std::string& path) {
  struct stat info;
  return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsOwnedByAnotherUser(const std::string& path) {
  struct stat info;
  return !path.empty() && stat(path.c_str(), &info) == 0 && info.st_uid != geteuid();
}

FileStamp StampFile(const std::string& path) {
  FileStamp stamp;
  struct stat info;
  if (path.empty() || stat(path.c_str(), &info) != 0) return stamp;
  stamp.exists = true;
  stamp.device = static_cast<uint64_t>(info.st_dev);
  stamp.inode = static_cast<uint64_t>(info.st_ino);
  stamp.size = static_cast<int64_t>(info.st_size);
#if defined(__APPLE__)
  stamp.modifiedSeconds = static_cast<int64_t>(info.st_mtimespec.tv_sec);
  stamp.modifiedNanoseconds = static_cast<int64_t>(info.st_mtimespec.tv_nsec);
  stamp.changedSeconds = static_cast<int64_t>(info.st_ctimespec.tv_sec);
  stamp.changedNanoseconds = static_cast<int64_t>(info.st_ctimespec.tv_nsec);
#else
  stamp.modifiedSeconds = static_cast<int64_t>(info.st_mtim.tv_sec);
  stamp.modifiedNanoseconds = static_cast<int64_t>(info.st_mtim.tv_nsec);
  stamp.changedSeconds = static_cast<int64_t>(info.st_ctim.tv_sec);
  stamp.changedNanoseconds = static_cast<int64_t>(info.st_ctim.tv_nsec);
#endif
  return stamp;
}

bool HasFileBeenWrittenSince(const std::string& path, const FileStamp& before) {
  const FileStamp now = StampFile(path);
  if (!now.exists) return false;
  // Any differing field counts as a write: a same-size replacement shows as another inode, and a
  // truncation of an empty file as new modification and change times.
  return !before.exists || now.device != before.device || now.inode != before.inode ||
         now.size != before.size || now.modifiedSeconds != before.modifiedSeconds ||
         now.modifiedNanoseconds != before.modifiedNanoseconds ||
         now.changedSeconds != before.changedSeconds ||
         now.changedNanoseconds != before.changedNanoseconds;
}
