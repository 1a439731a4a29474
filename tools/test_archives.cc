/*
 * Builds small archives for tests with libarchive from a list of entries: files (with optional
 * trailing zeros, so large sizes cost little memory), folders, symbolic and hard links, FIFOs and
 * character devices. Formats are zip, 7z, or tar with or without gzip, bzip2, xz or zstd. The
 * entry helpers fill a TestEntry, WriteTestArchive writes the entries in order, and the two patch
 * functions then rewrite the size fields of an archive already written, so its declared size
 * differs from its data.
 */
#include "tools/test_archives.h"

#include <archive.h>
#include <archive_entry.h>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "pe/test_pe.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Returns true only when both the write and the close succeeded.
bool WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  out.close();
  return static_cast<bool>(out);
}

// Reads a little-endian 16-bit value with no bounds check; bytes 0x34 0x12 give 0x1234.
std::size_t Read16(const std::string& bytes, std::size_t at) {
  return static_cast<std::size_t>(static_cast<unsigned char>(bytes[at])) |
         static_cast<std::size_t>(static_cast<unsigned char>(bytes[at + 1])) << 8;
}

// Writes the low width bytes of value, lowest first; 0x01020304 with width 4 becomes 04 03 02 01.
void PutLittleEndian(std::string* bytes, std::size_t at, std::uint32_t value, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) (*bytes)[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

TestEntry FileEntry(const std::string& path, const std::string& data, bool executable) {
  TestEntry entry;
  entry.path = path;
  entry.data = data;
  entry.executable = executable;
  return entry;
}

// The data stays empty, so the entry's size is just the count of zero bytes written after it.
TestEntry ZerosEntry(const std::string& path, std::uint64_t zeros) {
  TestEntry entry = FileEntry(path, "");
  entry.zeros = zeros;
  return entry;
}

TestEntry FolderEntry(const std::string& path) { return SpecialEntry(path, TestEntry::kFolder); }

TestEntry LinkEntry(const std::string& path, const std::string& target) {
  TestEntry entry = SpecialEntry(path, TestEntry::kSymlink);
  entry.target = target;
  return entry;
}

TestEntry HardLinkEntry(const std::string& path, const std::string& target) {
  TestEntry entry = SpecialEntry(path, TestEntry::kHardlink);
  entry.target = target;
  return entry;
}

// Sets only path and kind; every other field keeps TestEntry's default.
TestEntry SpecialEntry(const std::string& path, TestEntry::Kind kind) {
  TestEntry entry;
  entry.path = path;
  entry.kind = kind;
  return entry;
}

std::string TestArchiveSuffix(TestArchiveFormat format) {
  switch (format) {
    case TestArchiveFormat::kZip: return ".zip";
    case TestArchiveFormat::kSevenZip: return ".7z";
    case TestArchiveFormat::kTar: return ".tar";
    case TestArchiveFormat::kTarGz: return ".tar.gz";
    case TestArchiveFormat::kTarBz2: return ".tar.bz2";
    case TestArchiveFormat::kTarXz: return ".tar.xz";
    case TestArchiveFormat::kTarZst: return ".tar.zst";
  }
  return "";
}

// Returns "" on success, else libarchive's error text. It stops at the first entry that fails but
// still closes and frees the writer.
std::string WriteTestArchive(const std::string& path, TestArchiveFormat format,
                             const std::vector<TestEntry>& entries) {
  struct archive* writer = archive_write_new();
  switch (format) {
    case TestArchiveFormat::kZip: archive_write_set_format_zip(writer); break;
    case TestArchiveFormat::kSevenZip: archive_write_set_format_7zip(writer); break;
    // Every tar format uses pax_restricted; the compressed variants differ only in the filter
    // added below.
    default: archive_write_set_format_pax_restricted(writer); break;
  }
  if (format == TestArchiveFormat::kTarGz) archive_write_add_filter_gzip(writer);
  if (format == TestArchiveFormat::kTarBz2) archive_write_add_filter_bzip2(writer);
  if (format == TestArchiveFormat::kTarXz) archive_write_add_filter_xz(writer);
  if (format == TestArchiveFormat::kTarZst) archive_write_add_filter_zstd(writer);
  std::string failed;
  if (archive_write_open_filename(writer, path.c_str()) != ARCHIVE_OK) failed = archive_error_string(writer);
  const std::string zeros(64 * 1024, '\0');
  for (const TestEntry& item : entries) {
    if (!failed.empty()) break;
    struct archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, item.path.c_str());
    // A fixed mtime keeps archives of the same entries identical from run to run.
    archive_entry_set_mtime(entry, 1700000000, 0);
    switch (item.kind) {
      case TestEntry::kFile:
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, item.executable ? 0755 : 0644);
        // The header's size counts the data plus the zeros, matching exactly what the loop below
        // writes.
        archive_entry_set_size(entry, static_cast<la_int64_t>(item.data.size() + item.zeros));
        break;
      case TestEntry::kFolder:
        archive_entry_set_filetype(entry, AE_IFDIR);
        archive_entry_set_perm(entry, 0755);
        break;
      case TestEntry::kSymlink:
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_set_perm(entry, 0777);
        archive_entry_set_symlink(entry, item.target.c_str());
        break;
      case TestEntry::kHardlink:
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_hardlink(entry, item.target.c_str());
        // A hard link entry carries no body of its own, so its size is 0.
        archive_entry_set_size(entry, 0);
        break;
      case TestEntry::kFifo:
        archive_entry_set_filetype(entry, AE_IFIFO);
        archive_entry_set_perm(entry, 0644);
        break;
      case TestEntry::kCharDevice:
        archive_entry_set_filetype(entry, AE_IFCHR);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_rdevmajor(entry, 1);
        archive_entry_set_rdevminor(entry, 3);
        break;
    }
    // Warnings are accepted; only a result below ARCHIVE_WARN counts as a failure.
    if (archive_write_header(writer, entry) < ARCHIVE_WARN) failed = archive_error_string(writer);
    if (failed.empty() && item.kind == TestEntry::kFile) {
      if (!item.data.empty() && archive_write_data(writer, item.data.data(), item.data.size()) < 0) {
        failed = archive_error_string(writer);
      }
      for (std::uint64_t left = item.zeros; failed.empty() && left > 0;) {
        // Zeros go out in chunks of at most 64 KiB; 150000 zeros are written as 65536, 65536 and
        // 18928.
        const std::size_t chunk = left < zeros.size() ? static_cast<std::size_t>(left) : zeros.size();
        if (archive_write_data(writer, zeros.data(), chunk) < 0) failed = archive_error_string(writer);
        left -= chunk;
      }
    }
    archive_entry_free(entry);
  }
  // A failure on close is recorded only when nothing failed earlier, so the first error is the one
  // returned.
  if (archive_write_close(writer) != ARCHIVE_OK && failed.empty()) failed = archive_error_string(writer);
  archive_write_free(writer);
  return failed;
}

// Pads the test PE with zero bytes up to size; bytes already longer are left as they are.
std::string TestPeBytes(bool dll, std::size_t size) {
  TestPeOptions options;
  options.dll = dll;
  std::string bytes = MakeTestPe(options).bytes;
  if (bytes.size() < size) bytes.resize(size, '\0');
  return bytes;
}

// Returns false when no central directory header is found or the file cannot be written back. Only
// uncompressed sizes change; compressed sizes and CRCs stay as written.
bool PatchZipDeclaredSizes(const std::string& path, std::uint32_t size) {
  std::string bytes = ReadAll(path);
  bool patched = false;
  // The central directory's 32-bit field.
  const std::string central("PK\1\2", 4);
  // A central directory header is 46 bytes before its name, and its uncompressed size sits at
  // offset 24.
  for (std::size_t at = bytes.find(central); at != std::string::npos && at + 46 <= bytes.size();
       at = bytes.find(central, at + 4)) {
    PutLittleEndian(&bytes, at + 24, size, 4);
    patched = true;
  }
  // The local headers' own field, and their Zip64 extra fields, whose first 8 bytes are the
  // uncompressed size.
  const std::string local("PK\3\4", 4);
  for (std::size_t at = bytes.find(local); at != std::string::npos && at + 30 <= bytes.size();
       at = bytes.find(local, at + 4)) {
    // A local header is 30 bytes: the uncompressed size is at 22, the name length at 26 and the
    // extra field's length at 28. The extra field follows the name.
    const std::size_t nameLength = Read16(bytes, at + 26);
    const std::size_t extraLength = Read16(bytes, at + 28);
    PutLittleEndian(&bytes, at + 22, size, 4);
    std::size_t field = at + 30 + nameLength;
    const std::size_t end = field + extraLength;
    // Walks the extra field's records (id, length, data) and stops at its end, or when the
    // declared end lies past the file.
    while (field + 4 <= end && end <= bytes.size()) {
      const std::size_t id = Read16(bytes, field);
      const std::size_t length = Read16(bytes, field + 2);
      // For a Zip64 record, the low 4 bytes of the 8-byte size get size and the high 4 get zero.
      if (id == 1 && length >= 8) {
        PutLittleEndian(&bytes, field + 4, size, 4);
        PutLittleEndian(&bytes, field + 8, 0, 4);
      }
      field += 4 + length;
    }
  }
  // The data descriptors after the data: signature, CRC, compressed and uncompressed size.
  const std::string descriptor("PK\7\x08", 4);
  for (std::size_t at = bytes.find(descriptor); at != std::string::npos && at + 16 <= bytes.size();
       at = bytes.find(descriptor, at + 4)) {
    // In the 32-bit descriptor form, the uncompressed size is at offset 12.
    PutLittleEndian(&bytes, at + 12, size, 4);
  }
  return patched && WriteAll(path, bytes);
}

// Patches only the first 512-byte header, the one plain ustar header the entry gets. Refuses a
// file shorter than one block or more than 11 octal digits.
bool PatchTarDeclaredSize(const std::string& path, const std::string& octal) {
  std::string bytes = ReadAll(path);
  if (bytes.size() < 512 || octal.size() > 11) return false;
  // pax_restricted writes a plain ustar header when no extension is needed.
  std::string field(12, '\0');
  // The size field is 11 octal digits, zero-padded on the left, then a NUL; "17" becomes
  // "00000000017" followed by NUL.
  field.replace(11 - octal.size(), octal.size(), octal);
  for (std::size_t i = 0; i < 11 - octal.size(); ++i) field[i] = '0';
  bytes.replace(124, 12, field);
  // The checksum is summed over the header with its own 8 bytes taken as spaces.
  bytes.replace(148, 8, std::string(8, ' '));
  unsigned int sum = 0;
  for (std::size_t i = 0; i < 512; ++i) sum += static_cast<unsigned char>(bytes[i]);
  char checksum[8];
  std::snprintf(checksum, sizeof checksum, "%06o", sum);
  // The checksum is stored as six octal digits, then a NUL and a space.
  bytes.replace(148, 8, std::string(checksum, 6) + std::string("\0 ", 2));
  return WriteAll(path, bytes);
}
