/*
 * Creates entries below a folder descriptor one path component at a time, never through a symbolic
 * link. OpenFolderBelow makes and opens each folder with mkdirat and openat with O_NOFOLLOW. The
 * file, symlink and hard-link makers open the parent folder that way, then act on the last name
 * relative to it. IsLinkResolvedInside follows links as text against rootFd, and WriteAllAt
 * repeats pwrite until every byte is written.
 */
#include "tools/tree_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>


namespace {

// Returns the components of path split at "/" only, as the system reads it, empty ones included.
std::vector<std::string> SplitAtSlashes(const std::string& path) {
  // The loop starts with one empty part, so a leading slash gives an empty first component;
  // "/a//b" yields "", "a", "", "b".
  std::vector<std::string> parts(1);
  for (const char c : path) {
    if (c == '/') {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}

// Returns the components of a clean path.
std::vector<std::string> Components(const std::string& path) {
  std::vector<std::string> parts;
  for (const std::string& part : SplitAtSlashes(path)) {
    // Empty parts are dropped, so "a//b/" yields just a and b.
    if (!part.empty()) parts.push_back(part);
  }
  return parts;
}

// Opens the folder holding the last component of path (made where missing); sets *name to that
// component. Returns its descriptor, or -1.
int OpenParentBelow(int rootFd, const std::string& path, std::string* name) {
  const std::string::size_type slash = path.rfind('/');
  *name = slash == std::string::npos ? path : path.substr(slash + 1);
  return OpenFolderBelow(rootFd, slash == std::string::npos ? "" : path.substr(0, slash));
}

std::string JoinComponents(const std::vector<std::string>& parts) {
  std::string path;
  for (const std::string& part : parts) path += (path.empty() ? "" : "/") + part;
  return path;
}

}  // namespace

int OpenFolderBelow(int rootFd, const std::string& path) {
  // The walk works on a duplicate so the caller's rootFd stays open; each step closes the previous
  // descriptor, so only one is held at a time.
  int fd = dup(rootFd);
  for (const std::string& part : Components(path)) {
    if (fd < 0) return -1;
    // EEXIST is accepted here; if a link or non-folder stands there, the openat below fails
    // because of O_NOFOLLOW and O_DIRECTORY.
    if (mkdirat(fd, part.c_str(), 0755) != 0 && errno != EEXIST) {
      close(fd);
      return -1;
    }
    const int next = openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    close(fd);
    fd = next;
  }
  return fd;
}

int CreateFileBelow(int rootFd, const std::string& path, mode_t mode) {
  std::string name;
  const int parent = OpenParentBelow(rootFd, path, &name);
  if (parent < 0) return -1;
  // O_EXCL with O_NOFOLLOW refuses any existing file or link at the name, so a file is never
  // written through an earlier entry.
  const int fd = openat(parent, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  // errno is kept across close, because callers read EEXIST from it.
  const int saved = errno;
  close(parent);
  errno = saved;
  return fd;
}

bool MakeLinkBelow(int rootFd, const std::string& path, const std::string& target) {
  std::string name;
  const int parent = OpenParentBelow(rootFd, path, &name);
  if (parent < 0) return false;
  const bool made = symlinkat(target.c_str(), parent, name.c_str()) == 0;
  close(parent);
  return made;
}

bool MakeHardLinkBelow(int rootFd, const std::string& path, const std::string& existing) {
  std::string name, existingName;
  const int from = OpenParentBelow(rootFd, existing, &existingName);
  if (from < 0) return false;
  struct stat info;
  bool made = false;
  // With AT_SYMLINK_NOFOLLOW a symlink at existing fails S_ISREG, so a hard link is only ever made
  // to a regular file.
  if (fstatat(from, existingName.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode)) {
    const int to = OpenParentBelow(rootFd, path, &name);
    // Flags 0: the link is made to existing itself, never to where a link there would lead.
    made = to >= 0 && linkat(from, existingName.c_str(), to, name.c_str(), 0) == 0;
    if (to >= 0) close(to);
  }
  close(from);
  return made;
}

bool IsLinkResolvedInside(int rootFd, const std::string& path) {
  std::vector<std::string> place = Components(path);
  // pending starts with the link's own last name and place with the folders above it, so the link
  // itself is the first step read.
  std::vector<std::string> pending = {path.substr(path.rfind('/') + 1)};
  place.pop_back();
  int hops = 0;
  while (!pending.empty()) {
    const std::string part = pending.front();
    pending.erase(pending.begin());
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // A ".." with nothing left in place would leave rootFd, so the link is outside.
      if (place.empty()) return false;
      place.pop_back();
      continue;
    }
    place.push_back(part);
    const std::string here = JoinComponents(place);
    struct stat info;
    // A part that is missing or is not a link stays as text in place, and the walk goes on.
    if (fstatat(rootFd, here.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(info.st_mode)) continue;
    // Reading more than 40 links on one walk counts as a loop.
    if (++hops > 40) return false;
    std::string target(4096, '\0');
    const ssize_t length = readlinkat(rootFd, here.c_str(), &target[0], target.size());
    // A target that fills the whole buffer may have been cut short, so it is refused.
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) return false;
    target.resize(static_cast<std::size_t>(length));
    if (target[0] == '/') return false;
    // The link's name is swapped for its target's parts, read from its own folder: link a/b to
    // ../c leaves place [a], ".." empties it, and c ends the walk at root/c.
    place.pop_back();
    std::vector<std::string> next = SplitAtSlashes(target);
    pending.insert(pending.begin(), next.begin(), next.end());
  }
  return true;
}

bool WriteAllAt(int fd, const void* data, std::size_t size, off_t offset) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = pwrite(fd, bytes, size, offset);
    if (written < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as failure, so the loop cannot spin forever.
    if (written <= 0) return false;
    bytes += written;
    size -= static_cast<std::size_t>(written);
    offset += written;
  }
  return true;
}
