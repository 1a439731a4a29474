// Archives and Windows file headers made by the tests themselves: archives written with
// libarchive's writer, holding whatever entries a test needs, hostile ones included.
#ifndef QUILLON_TOOLS_TEST_ARCHIVES_H_
#define QUILLON_TOOLS_TEST_ARCHIVES_H_

#include <cstdint>
#include <string>
#include <vector>

// One entry of a test archive.
struct TestEntry {
  enum Kind { kFile, kFolder, kSymlink, kHardlink, kFifo, kCharDevice };
  std::string path;
  Kind kind = kFile;
  std::string data;          // a file's content
  std::string target;        // a link's target
  std::uint64_t zeros = 0;   // zero bytes after data, written in blocks (for large files)
  bool executable = false;
};

// Returns the entries of each kind.
TestEntry FileEntry(const std::string& path, const std::string& data, bool executable = false);
TestEntry ZerosEntry(const std::string& path, std::uint64_t zeros);
TestEntry FolderEntry(const std::string& path);
TestEntry LinkEntry(const std::string& path, const std::string& target);
TestEntry HardLinkEntry(const std::string& path, const std::string& target);
TestEntry SpecialEntry(const std::string& path, TestEntry::Kind kind);

// The kinds of archive the tests write.
enum class TestArchiveFormat { kZip, kSevenZip, kTar, kTarGz, kTarBz2, kTarXz, kTarZst };

// Returns the usual file name suffix of format (".zip", ".tar.gz", ...).
std::string TestArchiveSuffix(TestArchiveFormat format);

// Writes the entries into an archive of format at path; returns "" when done, else why not.
std::string WriteTestArchive(const std::string& path, TestArchiveFormat format,
                             const std::vector<TestEntry>& entries);

// Returns a small whole PE image made by pe/'s MakeTestPe (a 64-bit Windows program that imports
// nothing, or with dll a DLL), followed by filler up to size bytes.
std::string TestPeBytes(bool dll, std::size_t size = 512);

// Rewrites the uncompressed size of every entry of the zip archive at path, in its central
// directory, its local headers (and their Zip64 fields) and its data descriptors, to size; returns false when the file cannot
// be read or written.
bool PatchZipDeclaredSizes(const std::string& path, std::uint32_t size);

// Rewrites the size field of the first tar header in the (uncompressed) tar file at path to
// octal, fixing its checksum; returns false when that cannot be done.
bool PatchTarDeclaredSize(const std::string& path, const std::string& octal);

#endif  // QUILLON_TOOLS_TEST_ARCHIVES_H_
