/*
 * Checks the line readers against files written into the fixture's bundle.root: where lines split,
 * whole-line matching, which paths open, that FIFOs, folders and devices are refused without
 * blocking, the byte, scan and line-count bounds, a read error told apart from the end of a file,
 * and what CanWriteRegularFile and RemoveLeftoverFile leave behind.
 */
#include "bundle/text_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "tests/fixture.h"

namespace {

using Lines = std::vector<std::string>;

// Only line feeds split: a carriage return, blanks and a NUL byte stay in the line; "\n" gives one
// empty line and "" none, since a final line feed starts no further line.
TEST_F(BundleTest, LinesSplitAtLineFeedOnly) {
  const struct {
    std::string content;
    Lines lines;
    std::string first;
  } cases[] = {
      {"", {}, ""},
      {"a", {"a"}, "a"},
      {"a\n", {"a"}, "a"},
      {"a\nb", {"a", "b"}, "a"},
      {"a\n\nb\n", {"a", "", "b"}, "a"},
      {"\n", {""}, ""},
      {"a\r\n b \n", {"a\r", " b "}, "a\r"},
      {std::string("a\0b\n", 4), {std::string("a\0b", 3)}, std::string("a\0b", 3)},
  };
  const std::string path = bundle.root + "/lines";
  for (const auto& c : cases) {
    WriteFile(path, c.content);
    EXPECT_EQ(ReadLines(path), c.lines) << c.content;
    EXPECT_EQ(ReadFirstLine(path), c.first) << c.content;
  }
  // A missing file reads the same as an empty one.
  EXPECT_EQ(ReadLines(bundle.root + "/missing"), Lines{});
  EXPECT_EQ(ReadFirstLine(bundle.root + "/missing"), "");
}

TEST_F(BundleTest, FileHasLineComparesWholeLines) {
  const std::string path = bundle.root + "/snapshot";
  WriteFile(path, "101\n0202\n303 \n404");
  EXPECT_TRUE(FileHasLine(path, "101"));
  EXPECT_TRUE(FileHasLine(path, "404"));
  // Lines must match whole: "0202" is not "202", "303 " with its trailing blank is not "303", "10"
  // is only a prefix, and "404" counts without a line feed.
  EXPECT_FALSE(FileHasLine(path, "202"));
  EXPECT_FALSE(FileHasLine(path, "303"));
  EXPECT_FALSE(FileHasLine(path, "10"));
  EXPECT_FALSE(FileHasLine(bundle.root + "/missing", "101"));
}

TEST_F(BundleTest, CanOpenForReading) {
  const std::string file = bundle.root + "/file";
  WriteFile(file, "x");
  symlink("file", (bundle.root + "/good-link").c_str());
  symlink("nowhere", (bundle.root + "/dangling").c_str());
  // A link to itself cannot be resolved, so opening it fails like the dangling one.
  symlink("self-link", (bundle.root + "/self-link").c_str());
  EXPECT_TRUE(CanOpenForReading(file));
  EXPECT_TRUE(CanOpenForReading(bundle.root));
  EXPECT_TRUE(CanOpenForReading(bundle.root + "/good-link"));
  EXPECT_FALSE(CanOpenForReading(bundle.root + "/dangling"));
  EXPECT_FALSE(CanOpenForReading(bundle.root + "/self-link"));
  EXPECT_FALSE(CanOpenForReading(bundle.root + "/missing"));
}

// Each entry that can stand where a file of the bundle should: none of them may hang a read,
// and none is read.
struct OddEntry {
  const char* name;
  std::function<void(const std::string&)> make;
};

// A FIFO would hold a plain open for reading until a writer came, a folder is no regular file, and
// /dev/zero behind a link would give bytes without end.
const OddEntry kOddEntries[] = {
    {"FIFO", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); }},
    {"folder", [](const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0755), 0); }},
    {"link to /dev/zero", [](const std::string& path) { ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0); }},
};

TEST_F(BundleTest, OnlyRegularFilesAreReadAndNothingBlocks) {
  int index = 0;
  for (const OddEntry& entry : kOddEntries) {
    const std::string path = bundle.root + "/odd" + std::to_string(++index);
    entry.make(path);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ReadRegularFile(path), std::nullopt) << entry.name;
    EXPECT_EQ(ReadFirstLine(path), "") << entry.name;
    EXPECT_EQ(ReadLines(path), Lines{}) << entry.name;
    EXPECT_FALSE(FileHasLine(path, "")) << entry.name;
    // The FIFO fails to open for writing without a reader, the folder cannot be opened for
    // writing, and /dev/zero opens but is no regular file.
    EXPECT_FALSE(CanWriteRegularFile(path)) << entry.name;
    // A call that blocked would run past these five seconds.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 5)
        << entry.name;
  }
  // A link to a regular file is read through.
  WriteFile(bundle.root + "/target", "line\n");
  ASSERT_EQ(symlink("target", (bundle.root + "/link").c_str()), 0);
  EXPECT_EQ(ReadFirstLine(bundle.root + "/link"), "line");
}

TEST_F(BundleTest, ReadsStayWithinTheirBounds) {
  const std::string path = bundle.root + "/huge";
  {
    std::ofstream out(path, std::ios::binary);
    const std::string block(1 << 20, 'y');
    // Writes 16 + 4 = 20 blocks of 1 MiB of 'y' as one line, then "\nlast\n".
    for (std::size_t i = 0; i < (kReadLimit >> 20) + 4; ++i) out << block;
    out << "\nlast\n";
  }
  EXPECT_EQ(ReadRegularFile(path)->size(), kReadLimit);
  EXPECT_EQ(ReadRegularFile(path, 10), std::string(10, 'y'));
  // A line is cut at the limit; the lines after it are still read.
  EXPECT_EQ(ReadFirstLine(path), std::string(kReadLimit, 'y'));
  // The rest of the cut line is skipped, and the scan still reaches "last".
  EXPECT_TRUE(FileHasLine(path, "last"));
  // The first line alone counts kReadLimit + 1 bytes, over kReadLimit, so ReadLines stops before
  // keeping any line.
  EXPECT_EQ(ReadLines(path), Lines{}) << "more text than a whole read keeps";

  // Nothing past the scan limit is looked at (the zeros before it take no disk).
  const std::string sparse = bundle.root + "/sparse";
  WriteFile(sparse, "first\n");
  const int fd = open(sparse.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  // Writing 10 bytes past kScanLimit makes the file over 1 GiB long, with a hole of zeros after
  // "first\n".
  ASSERT_EQ(pwrite(fd, "\nbeyond\n", 8, static_cast<off_t>(kScanLimit) + 10), 8);
  close(fd);
  EXPECT_EQ(ReadFirstLine(sparse), "first");
  // The scan stops after kScanLimit bytes, inside the zeros, so "beyond" is never reached.
  EXPECT_FALSE(FileHasLine(sparse, "beyond"));

  // ReadLines keeps a bounded number of lines.
  WriteFile(path, std::string(kLineCountLimit + 5, '\n'));
  // kLineCountLimit + 5 line feeds give that many empty lines at one byte each, far below
  // kReadLimit, so the line count is what stops ReadLines.
  EXPECT_EQ(ReadLines(path).size(), kLineCountLimit);
}

#if defined(__linux__)
// A regular file whose reads fail: this process's memory, which answers EIO where nothing is
// mapped. Its offset is the address read from.
TEST(TextFileReadError, AReadErrorIsNoEndOfFile) {
  const int fd = open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
  if (fd < 0 || !IsRegularFile(fd)) GTEST_SKIP() << "no readable /proc/self/mem here";
  // Two lines on a mapped page, and the page after it unmapped: the read past them fails.
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  char* mapped = static_cast<char*>(
      mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(mapped, MAP_FAILED);
  // With the second page unmapped, a read that reaches it fails with EIO.
  ASSERT_EQ(munmap(mapped + page, page), 0);
  // The 'z's after "one\ntwo\n" form a last line without a line feed, the one the failed read cuts
  // short.
  std::memset(mapped, 'z', page);
  std::memcpy(mapped, "one\ntwo\n", 8);
  // The offset in /proc/self/mem is an address, so seeking to mapped starts the scan at the two
  // lines.
  ASSERT_EQ(lseek(fd, reinterpret_cast<off_t>(mapped), SEEK_SET), reinterpret_cast<off_t>(mapped));
  Lines visited;
  EXPECT_FALSE(ScanOpenLines(fd, [&visited](const std::string& line) {
    visited.push_back(line);
    return true;
  })) << "the failed read is told";
  EXPECT_EQ(visited, (Lines{"one", "two"})) << "the line the failure cut short is not visited";
  munmap(mapped, page);
  close(fd);

  // Through a path, a file whose first read fails is an unreadable file: no lines, no match.
  EXPECT_FALSE(ScanLines("/proc/self/mem", [](const std::string&) { return true; }));
  EXPECT_EQ(ReadLines("/proc/self/mem"), Lines{});
  EXPECT_EQ(ReadFirstLine("/proc/self/mem"), "");
  EXPECT_FALSE(FileHasLine("/proc/self/mem", ""));
  EXPECT_EQ(ReadRegularFile("/proc/self/mem"), std::nullopt);
}
#endif

TEST_F(BundleTest, CanWriteRegularFileCreatesOnlyRegularFiles) {
  const std::string missing = bundle.root + "/new";
  // A missing file is created empty; an existing one keeps its text, as nothing truncates it.
  EXPECT_TRUE(CanWriteRegularFile(missing));
  EXPECT_EQ(ReadFile(missing), "");
  WriteFile(missing, "kept");
  EXPECT_TRUE(CanWriteRegularFile(missing));
  EXPECT_EQ(ReadFile(missing), "kept") << "nothing is truncated";
  EXPECT_FALSE(CanWriteRegularFile(bundle.root + "/no folder/new"));
}

TEST_F(BundleTest, RemoveLeftoverFileClearsAnythingButAFolderWithContent) {
  for (const OddEntry& entry : kOddEntries) {
    const std::string path = bundle.root + "/leftover";
    entry.make(path);
    // The FIFO, the empty folder and the link itself are each removed; lstat looks at the entry,
    // never at its target.
    EXPECT_TRUE(RemoveLeftoverFile(path)) << entry.name;
    EXPECT_FALSE(PathExists(path)) << entry.name;
  }
  const std::string folder = bundle.root + "/leftover";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  WriteFile(folder + "/kept", "data");
  // rmdir refuses a folder with content, so it stays with its file and the call returns false.
  EXPECT_FALSE(RemoveLeftoverFile(folder));
  EXPECT_EQ(ReadFile(folder + "/kept"), "data");
  std::filesystem::remove_all(folder);
  WriteFile(bundle.root + "/leftover", "/old/choice.exe\n");
  EXPECT_TRUE(RemoveLeftoverFile(bundle.root + "/leftover"));
  EXPECT_FALSE(PathExists(bundle.root + "/leftover"));
  EXPECT_TRUE(RemoveLeftoverFile(bundle.root + "/leftover")) << "nothing there is fine";
  EXPECT_TRUE(PathExists("/dev/zero")) << "a link's target is never touched";
}

}  // namespace
