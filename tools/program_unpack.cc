#include "tools/program_unpack.h"

#include <archive.h>
#include <archive_entry.h>
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/quit_signals.h"
#include "tools/archive_reader.h"
#include "tools/entry_paths.h"
#include "tools/message_quote.h"
#include "tools/tree_writer.h"

namespace fs = std::filesystem;

namespace {

// Where the entries come from: an archive, or a folder read through libarchive's disk reader.
struct EntrySource {
  struct archive* reader = nullptr;
  bool onDisk = false;
  std::string shown;          // the archive or folder as the messages name it
  std::string diskRoot;       // on disk: the folder's path, which every entry's path begins with
  std::uint64_t archiveBytes = 0;  // an archive's own size, for the compression ratio
};

// What the entries so far have added up to.
struct Tally {
  std::uint64_t entries = 0;
  std::uint64_t bytes = 0;
};

std::string ErrorOf(struct archive* reader) {
  const char* text = archive_error_string(reader);
  return text != nullptr ? text : "an unknown error";
}

// Returns the entry's path as stored (for an archive, in UTF-8 where it can be converted).
const char* RawPathOf(struct archive_entry* entry, bool onDisk) {
  const char* utf8 = onDisk ? nullptr : archive_entry_pathname_utf8(entry);
  return utf8 != nullptr ? utf8 : archive_entry_pathname(entry);
}

const char* LinkTargetOf(struct archive_entry* entry, bool hard, bool onDisk) {
  const char* utf8 = onDisk ? nullptr : hard ? archive_entry_hardlink_utf8(entry) : archive_entry_symlink_utf8(entry);
  if (utf8 != nullptr) return utf8;
  return hard ? archive_entry_hardlink(entry) : archive_entry_symlink(entry);
}

std::string OverBytes(const EntrySource& source, const UnpackBounds& bounds) {
  return QuoteForMessage(source.shown) + (source.onDisk ? " holds" : " unpacks to") + " more than " +
         DescribeBytes(bounds.maxBytes) + ", the most a program's folder may hold";
}

// Returns why bytes in all may not be unpacked from source; "" when they may.
std::string BytesRefusal(const EntrySource& source, std::uint64_t bytes, const UnpackBounds& bounds) {
  if (bytes > bounds.maxBytes) return OverBytes(source, bounds);
  if (!source.onDisk && bytes > bounds.ratioFreeBytes &&
      bytes / bounds.maxRatio > source.archiveBytes) {
    return QuoteForMessage(source.shown) + " unpacks to more than " + std::to_string(bounds.maxRatio) +
           " times its own size, as a compression bomb does (only the first " +
           DescribeBytes(bounds.ratioFreeBytes) + " may be packed that tightly)";
  }
  return "";
}

// Writes the data of the current entry into fd (nothing without a file, fd -1, when only
// counting); returns "" when done or stopped by a quit signal, otherwise why not.
std::string CopyEntryData(const EntrySource& source, const std::string& named, int fd, bool sizeKnown,
                          std::uint64_t declared, const UnpackBounds& bounds, Tally* tally) {
  std::uint64_t end = 0;
  for (;;) {
    if (QuitSignal() != 0) return "";
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    const int status = archive_read_data_block(source.reader, &block, &size, &offset);
    if (status == ARCHIVE_EOF) break;
    // A warning here (a size or checksum that does not match) means the data is not as declared.
    if (status != ARCHIVE_OK) return named + " cannot be read: " + ErrorOf(source.reader);
    if (offset < 0) return named + " cannot be read: its data lies before its start";
    const std::uint64_t blockEnd = static_cast<std::uint64_t>(offset) + size;
    if (blockEnd <= end && size == 0) continue;
    if (sizeKnown && blockEnd > declared) {
      return named + " holds more bytes than the " + std::to_string(declared) + " its header declares";
    }
    if (blockEnd > end) {
      const std::string refusal = BytesRefusal(source, tally->bytes + (blockEnd - end), bounds);
      if (!refusal.empty()) return refusal;
      tally->bytes += blockEnd - end;
      end = blockEnd;
    }
    if (size > 0 && !WriteAllAt(fd, block, size, static_cast<off_t>(offset))) {
      return named + " cannot be written: " + std::strerror(errno);
    }
  }
  // A sparse file's last hole.
  if (sizeKnown && declared > end) {
    const std::string refusal = BytesRefusal(source, tally->bytes + (declared - end), bounds);
    if (!refusal.empty()) return refusal;
    tally->bytes += declared - end;
    if (ftruncate(fd, static_cast<off_t>(declared)) != 0) return named + " cannot be written: " + std::strerror(errno);
  }
  return "";
}

// Unpacks (or, with rootFd -1, only checks) one entry; returns "" when done or stopped by a
// quit signal, otherwise why not. The links it makes go into *links.
std::string UnpackEntry(const EntrySource& source, struct archive_entry* entry, const std::string& raw,
                        int rootFd, const UnpackBounds& bounds, Tally* tally, std::vector<std::string>* links) {
  const std::string named = QuoteForMessage(raw) + " in " + QuoteForMessage(source.shown);
  if (++tally->entries > bounds.maxEntries) {
    return QuoteForMessage(source.shown) + " holds more than " + std::to_string(bounds.maxEntries) +
           " entries (files, folders and links), the most a program's folder may hold";
  }
  std::string path;
  const std::string pathRefusal = CleanEntryPath(raw, &path);
  if (!pathRefusal.empty()) return named + " " + pathRefusal;
  const bool write = rootFd >= 0;
  const unsigned int type = archive_entry_filetype(entry);
  if (path.empty()) {
    // The folder itself ("./"), as tar writes it.
    return type == AE_IFDIR ? "" : named + " has an empty name";
  }

  const char* hardTarget = source.onDisk ? nullptr : LinkTargetOf(entry, true, false);
  if (hardTarget != nullptr) {
    std::string existing;
    if (!CleanEntryPath(hardTarget, &existing).empty() || existing.empty()) {
      return named + " is a hard link leading out of the folder (to " + QuoteForMessage(hardTarget) + ")";
    }
    if (write && !MakeHardLinkBelow(rootFd, path, existing)) {
      return named + " is a hard link to " + QuoteForMessage(hardTarget) +
             ", which is no file unpacked before it, or it cannot be made";
    }
    return "";
  }
  switch (type) {
    case AE_IFDIR: {
      if (!write) return "";
      const int fd = OpenFolderBelow(rootFd, path);
      if (fd < 0) return named + " cannot be made: something other than a folder stands in its way";
      close(fd);
      return "";
    }
    case AE_IFLNK: {
      const char* target = LinkTargetOf(entry, false, source.onDisk);
      if (target == nullptr || !IsLinkTargetInside(path, target)) {
        return named + " is a link leading out of the folder (to " + QuoteForMessage(target != nullptr ? target : "") + ")";
      }
      if (write && !MakeLinkBelow(rootFd, path, target)) {
        return named + " cannot be made: " + (errno == EEXIST ? "it is there twice" : std::strerror(errno));
      }
      links->push_back(path);
      return "";
    }
    case AE_IFREG: {
      const bool sizeKnown = source.onDisk || archive_entry_size_is_set(entry) != 0;
      const la_int64_t size = archive_entry_size(entry);
      const std::uint64_t declared = size > 0 ? static_cast<std::uint64_t>(size) : 0;
      if (sizeKnown && declared > bounds.maxBytes - std::min(tally->bytes, bounds.maxBytes)) {
        return named + " declares " + std::to_string(declared) + " bytes: " + OverBytes(source, bounds);
      }
      if (!write) {
        tally->bytes += declared;
        return "";
      }
      const mode_t mode = (archive_entry_perm(entry) & 0111) != 0 ? 0755 : 0644;
      const int fd = CreateFileBelow(rootFd, path, mode);
      if (fd < 0) {
        return named + " cannot be made: " +
               (errno == EEXIST ? "it is there twice" : errno == ENOTDIR || errno == ELOOP
                   ? "something other than a folder stands in its way" : std::strerror(errno));
      }
      const std::string failed = CopyEntryData(source, named, fd, sizeKnown, declared, bounds, tally);
      if (close(fd) != 0 && failed.empty()) return named + " cannot be written: " + std::strerror(errno);
      return failed;
    }
    case AE_IFCHR:
    case AE_IFBLK:
    case AE_IFIFO:
    case AE_IFSOCK:
      return named + " is a device, FIFO or socket";
    default:
      return named + " is of a kind no program's folder holds";
  }
}

// Unpacks every entry of source below rootFd (with -1, only checks them); returns "" when done
// or stopped by a quit signal, otherwise why not. The links made go into *links.
std::string UnpackEntries(EntrySource& source, int rootFd, const UnpackBounds& bounds,
                          std::vector<std::string>* links) {
  Tally tally;
  struct archive_entry* diskEntry = source.onDisk ? archive_entry_new() : nullptr;
  std::string refusal;
  while (QuitSignal() == 0) {
    struct archive_entry* entry = diskEntry;
    int status;
    if (source.onDisk) {
      archive_entry_clear(diskEntry);
      status = archive_read_next_header2(source.reader, diskEntry);
    } else {
      status = archive_read_next_header(source.reader, &entry);
    }
    if (status == ARCHIVE_EOF) break;
    if (status < ARCHIVE_WARN) {
      refusal = QuoteForMessage(source.shown) + " cannot be read: " + ErrorOf(source.reader);
      break;
    }
    const char* path = RawPathOf(entry, source.onDisk);
    if (path == nullptr) {
      refusal = QuoteForMessage(source.shown) + " holds an entry whose name cannot be read";
      break;
    }
    std::string raw = path;
    if (source.onDisk) {
      if (archive_entry_filetype(entry) == AE_IFDIR) archive_read_disk_descend(source.reader);
      if (raw == source.diskRoot) continue;
      raw = raw.substr(source.diskRoot.size() + (source.diskRoot == "/" ? 0 : 1));
    }
    refusal = UnpackEntry(source, entry, raw, rootFd, bounds, &tally, links);
    if (!refusal.empty()) break;
  }
  if (diskEntry != nullptr) archive_entry_free(diskEntry);
  return refusal;
}

// A temporary folder beside a destination, removed when it goes unless it was moved away.
struct TemporaryFolder {
  explicit TemporaryFolder(const std::string& destination) {
    const fs::path place(destination);
    std::string pattern = (place.parent_path() / ("." + place.filename().string() + ".unpack.XXXXXX")).string();
    if (mkdtemp(&pattern[0]) != nullptr) path = pattern;
  }
  ~TemporaryFolder() {
    std::error_code error;
    if (!path.empty()) fs::remove_all(path, error);
  }
  std::string path;
};

// Returns the entries at the top of folder.
std::vector<TopEntry> TopEntries(const std::string& folder) {
  std::vector<TopEntry> top;
  std::error_code error;
  for (fs::directory_iterator it(folder, error); !error && it != fs::directory_iterator(); it.increment(error)) {
    std::error_code kind;
    top.push_back({it->path().filename().string(), fs::is_directory(it->symlink_status(kind))});
  }
  return top;
}

// Unpacks source into destination through a temporary folder beside it; unwraps a single top
// folder when unwrap. Returns as UnpackProgramArchive.
std::string UnpackIntoPlace(EntrySource& source, const std::string& destination, const UnpackBounds& bounds,
                            bool unwrap) {
  TemporaryFolder temporary(destination);
  if (temporary.path.empty()) return "cannot create a temporary folder beside \"" + destination + "\"";
  const int rootFd = open(temporary.path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (rootFd < 0) return "cannot open the temporary folder \"" + temporary.path + "\"";
  std::vector<std::string> links;
  std::string refusal = UnpackEntries(source, rootFd, bounds, &links);
  close(rootFd);
  if (!refusal.empty() || QuitSignal() != 0) return refusal;
  const std::string top = unwrap ? UnwrappedFolder(TopEntries(temporary.path)) : "";
  const std::string from = top.empty() ? temporary.path : temporary.path + "/" + top;
  // Links made by later entries can change where earlier ones lead, and an unwrapped folder
  // ends lower: each link is followed now, from the folder that becomes the program's.
  const int fromFd = open(from.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fromFd < 0) return "cannot open the temporary folder \"" + from + "\"";
  for (std::size_t i = 0; refusal.empty() && QuitSignal() == 0 && i < links.size(); ++i) {
    const std::string link = top.empty() ? links[i] : links[i].substr(top.size() + 1);
    if (!IsLinkResolvedInside(fromFd, link)) {
      std::error_code unread;
      refusal = QuoteForMessage(links[i]) + " in " + QuoteForMessage(source.shown) + " is a link leading out of the folder (to " +
                QuoteForMessage(fs::read_symlink(from + "/" + link, unread).string()) +
                ", followed through the links on its way)";
    }
  }
  close(fromFd);
  if (!refusal.empty() || QuitSignal() != 0) return refusal;
  std::error_code error;
  fs::permissions(from, static_cast<fs::perms>(0755), error);
  if (!error) fs::rename(from, destination, error);
  if (error) return "cannot move the program's folder to \"" + destination + "\": " + error.message();
  if (top.empty()) temporary.path.clear();
  return "";
}

}  // namespace

std::string UnpackProgramArchive(const std::string& archive, const std::string& destination,
                                 const UnpackBounds& bounds) {
  EntrySource source;
  source.shown = archive;
  struct stat info;
  if (stat(archive.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return QuoteForMessage(archive) + " is not a file";
  source.archiveBytes = static_cast<std::uint64_t>(info.st_size);
  source.reader = OpenArchiveReader(archive);
  if (source.reader == nullptr) return QuoteForMessage(archive) + " is no archive of a kind quillon-bundle reads";
  const std::string refusal = UnpackIntoPlace(source, destination, bounds, true);
  archive_read_free(source.reader);
  return refusal;
}

std::string CopyProgramFolder(const std::string& folder, const std::string& destination,
                              const UnpackBounds& bounds) {
  std::error_code error;
  EntrySource source;
  source.shown = folder;
  source.onDisk = true;
  source.diskRoot = fs::canonical(folder, error).string();
  if (error || !fs::is_directory(source.diskRoot, error)) return QuoteForMessage(folder) + " is not a folder";
  // A copy into the folder itself would copy itself again and again.
  const std::string place = fs::weakly_canonical(fs::path(destination).parent_path(), error).string() + "/";
  if (place.compare(0, source.diskRoot.size() + 1, source.diskRoot + "/") == 0) {
    return QuoteForMessage(folder) + " holds the place it would be copied to; make the bundle outside it";
  }
  // Two passes: the first checks every entry and adds up the sizes, so that a folder over the
  // bounds is refused before anything is copied; the second copies.
  for (const bool copy : {false, true}) {
    source.reader = archive_read_disk_new();
    if (source.reader == nullptr) return "cannot read the folder " + QuoteForMessage(folder);
    archive_read_disk_set_symlink_physical(source.reader);
    archive_read_disk_set_behavior(source.reader, ARCHIVE_READDISK_NO_XATTR | ARCHIVE_READDISK_NO_ACL |
                                                      ARCHIVE_READDISK_NO_FFLAGS | ARCHIVE_READDISK_NO_SPARSE);
    std::string refusal;
    if (archive_read_disk_open(source.reader, source.diskRoot.c_str()) != ARCHIVE_OK) {
      refusal = QuoteForMessage(folder) + " cannot be read: " + ErrorOf(source.reader);
    } else if (copy) {
      refusal = UnpackIntoPlace(source, destination, bounds, false);
    } else {
      std::vector<std::string> links;
      refusal = UnpackEntries(source, -1, bounds, &links);
    }
    archive_read_free(source.reader);
    if (!refusal.empty() || QuitSignal() != 0) return refusal;
  }
  return "";
}

std::string UnwrappedFolder(const std::vector<TopEntry>& top) {
  return top.size() == 1 && top[0].isFolder ? top[0].name : "";
}

std::string DescribeBytes(std::uint64_t bytes) {
  if (bytes >= (std::uint64_t{1} << 30) && bytes % (std::uint64_t{1} << 30) == 0) {
    return std::to_string(bytes >> 30) + " GiB";
  }
  if (bytes >= (std::uint64_t{1} << 20) && bytes % (std::uint64_t{1} << 20) == 0) {
    return std::to_string(bytes >> 20) + " MiB";
  }
  return std::to_string(bytes) + " bytes";
}
