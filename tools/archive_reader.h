// The archives the bundle maker reads, told by their bytes whatever their names: zip, 7z and
// tar, the last also compressed with gzip, bzip2, xz or zstd. Read with libarchive.
#ifndef QUILLON_TOOLS_ARCHIVE_READER_H_
#define QUILLON_TOOLS_ARCHIVE_READER_H_

#include <string>

struct archive;

// Returns a libarchive reader of the file at path, taking only the kinds above; nullptr when it
// cannot be opened. The caller frees it with archive_read_free.
struct archive* OpenArchiveReader(const std::string& path);

// Returns true when the file at path is an archive of a kind above: libarchive recognises its
// bytes and reads its first header (or its end, for an empty archive).
bool IsReadableArchive(const std::string& path);

#endif  // QUILLON_TOOLS_ARCHIVE_READER_H_
