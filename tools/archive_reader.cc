/*
 * Opens a file with libarchive, taking only zip, 7z and tar with four compression filters, and
 * judges whether it is readable by reading just its first header; a reader from OpenArchiveReader
 * belongs to the caller.
 */
#include "tools/archive_reader.h"

#include <archive.h>
#include <archive_entry.h>

struct archive* OpenArchiveReader(const std::string& path) {
  struct archive* reader = archive_read_new();
  if (reader == nullptr) return nullptr;
  archive_read_support_format_zip(reader);
  archive_read_support_format_7zip(reader);
  archive_read_support_format_tar(reader);
  archive_read_support_filter_gzip(reader);
  archive_read_support_filter_bzip2(reader);
  archive_read_support_filter_xz(reader);
  archive_read_support_filter_zstd(reader);
  // The file is read in 64 KiB blocks; on a failed open the reader is freed here, so a nullptr
  // return leaves nothing to free.
  if (archive_read_open_filename(reader, path.c_str(), 64 * 1024) != ARCHIVE_OK) {
    archive_read_free(reader);
    return nullptr;
  }
  return reader;
}

bool IsReadableArchive(const std::string& path) {
  struct archive* reader = OpenArchiveReader(path);
  if (reader == nullptr) return false;
  struct archive_entry* entry = nullptr;
  const int status = archive_read_next_header(reader, &entry);
  archive_read_free(reader);
  return status == ARCHIVE_OK || status == ARCHIVE_WARN || status == ARCHIVE_EOF;
}
