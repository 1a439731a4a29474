// Writing files, folders and links below a folder held open, never through a link: each step
// of a path is opened with O_NOFOLLOW, so a link laid by an earlier entry cannot lead a later
// one out of the folder. Also follows the links below it to see where they really lead.
#ifndef QUILLON_TOOLS_TREE_WRITER_H_
#define QUILLON_TOOLS_TREE_WRITER_H_

#include <sys/types.h>

#include <string>

// Opens the folder at the clean path below rootFd, creating it and its parents (mode 0755)
// where missing, never through a link; returns its descriptor (the caller closes it), or -1
// when something other than a folder stands on the way or it cannot be made.
int OpenFolderBelow(int rootFd, const std::string& path);

// Creates the regular file at the clean path below rootFd (its folders as OpenFolderBelow
// does) for writing with mode; returns its descriptor, or -1 with errno (EEXIST when something
// lies there already).
int CreateFileBelow(int rootFd, const std::string& path, mode_t mode);

// Creates a symbolic link at the clean path below rootFd leading to target; returns false when
// it cannot.
bool MakeLinkBelow(int rootFd, const std::string& path, const std::string& target);

// Creates a hard link at the clean path below rootFd to the regular file at the clean path
// existing below it; returns false when that is no regular file (a link does not count) or the
// link cannot be made.
bool MakeHardLinkBelow(int rootFd, const std::string& path, const std::string& existing);

// Returns true when the symbolic link at the clean path below rootFd, followed through every
// link on its way (at most 40), stays below rootFd; a part that does not exist yet is read as
// text from there on.
bool IsLinkResolvedInside(int rootFd, const std::string& path);

// Writes size bytes of data at offset into fd; returns false when not all could be written.
bool WriteAllAt(int fd, const void* data, std::size_t size, off_t offset);

#endif  // QUILLON_TOOLS_TREE_WRITER_H_
