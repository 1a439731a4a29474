// Archives and folders brought in as a program's folder: every kind of archive unpacked whole,
// the single top folder unwrapped, and hostile entries, bombs and lying headers refused with
// nothing left behind.
#include "tools/program_unpack.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/quit_signals.h"
#include "tools/test_archives.h"

namespace fs = std::filesystem;

namespace {

// Reads the whole file in binary mode, so the bytes compare exactly with what the archive was
// given, TestPeBytes included.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A fresh folder for each test: archives are made in in/, unpacked into out/program.
class ProgramUnpack : public ::testing::Test {
 protected:
  // mkdtemp fills in the XXXXXX of pattern in place, so pattern then names the new folder. Only
  // out/ is made and not out/program itself, because both unpack functions require that
  // destination not exist.
  void SetUp() override {
    char pattern[] = "/tmp/quillon-unpack.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    fs::create_directories(root + "/in");
    fs::create_directories(root + "/out");
    destination = root + "/out/program";
  }
  // The error_code form keeps a failed removal from throwing out of TearDown.
  void TearDown() override {
    std::error_code error;
    fs::remove_all(root, error);
  }

  // Writes an archive of entries in format and returns its path.
  std::string Archive(const std::string& name, TestArchiveFormat format, const std::vector<TestEntry>& entries) {
    // The suffix comes from the format. A failed write is only an EXPECT, so the test goes on and
    // the unpack's own answer for the broken archive is also shown.
    const std::string path = root + "/in/" + name + TestArchiveSuffix(format);
    const std::string failed = WriteTestArchive(path, format, entries);
    EXPECT_EQ(failed, "") << path;
    return path;
  }

  // Expects out/ to hold nothing: no program folder and no temporary folder beside it.
  void ExpectNothingLeft(const std::string& what) {
    // Each name is put after a space, so an empty out/ gives "" and anything left is listed by
    // name in the failure message.
    std::string left;
    for (const auto& entry : fs::directory_iterator(root + "/out")) left += " " + entry.path().filename().string();
    EXPECT_EQ(left, "") << what << ": something was left beside the destination";
  }

  // root is this test's own mkdtemp folder; destination is root/out/program, created only by the
  // code under test.
  std::string root, destination;
};

// The folder every kind of archive holds in the first test.
std::vector<TestEntry> AppFolder(const std::string& top) {
  // top is a prefix that ends in "/", or "" for a flat archive, whose leading FolderEntry("") the
  // caller erases. app.exe is the one entry given true as its third argument, and the first test
  // expects owner execute only on it.
  return {FolderEntry(top),
          FileEntry(top + "app.exe", TestPeBytes(false), true),
          FileEntry(top + "helper.dll", TestPeBytes(true)),
          FileEntry(top + "data/readme.txt", "hello from the data folder\n"),
          FolderEntry(top + "data/empty/")};
}

// Each format is unpacked into the same destination, which is removed after each pass.
// ExpectNothingLeft then proves that out/ is empty before the next format begins.
TEST_F(ProgramUnpack, EveryKindOfArchiveGivesTheWholeFolderOfItsOneTopFolder) {
  for (const TestArchiveFormat format : {TestArchiveFormat::kZip, TestArchiveFormat::kSevenZip, TestArchiveFormat::kTar,
                                         TestArchiveFormat::kTarGz, TestArchiveFormat::kTarBz2, TestArchiveFormat::kTarXz,
                                         TestArchiveFormat::kTarZst}) {
    const std::string suffix = TestArchiveSuffix(format);
    SCOPED_TRACE(suffix);
    const std::string archive = Archive("app", format, AppFolder("App/"));
    // Told by its bytes, not its name.
    const std::string nameless = root + "/in/download";
    // The archive is renamed to a name with no suffix, so the format must be found from its
    // content. On POSIX, fs::rename replaces the previous format's download.
    fs::rename(archive, nameless);
    ASSERT_EQ(UnpackProgramArchive(nameless, destination), "");
    EXPECT_EQ(ReadText(destination + "/app.exe"), TestPeBytes(false));
    EXPECT_EQ(ReadText(destination + "/helper.dll"), TestPeBytes(true));
    EXPECT_EQ(ReadText(destination + "/data/readme.txt"), "hello from the data folder\n");
    EXPECT_TRUE(fs::is_directory(destination + "/data/empty"));
    EXPECT_EQ(fs::status(destination + "/app.exe").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
    // The destination folder's mode is expected to be exactly 0755.
    EXPECT_EQ(fs::status(destination).permissions(), static_cast<fs::perms>(0755));
    fs::remove_all(destination);
    ExpectNothingLeft(suffix);
  }
}

// __MACOSX beside App counts as a second folder, so that top is taken as it is. An empty top
// unwraps to nothing.
TEST(UnwrapRule, OnlyOneTopFolderAndNothingElseIsUnwrapped) {
  const struct {
    std::vector<TopEntry> top;
    const char* unwrapped;
  } cases[] = {
      {{{"App", true}}, "App"},
      {{{"App", false}}, ""},                       // one file
      {{{"App", true}, {"README.txt", false}}, ""},  // a folder and a file
      {{{"App", true}, {"Other", true}}, ""},        // two folders
      {{{"__MACOSX", true}, {"App", true}}, ""},
      {{}, ""},
  };
  // TopEntry has no printer, so only the size of the top is shown to tell the cases apart.
  for (const auto& c : cases) EXPECT_EQ(UnwrappedFolder(c.top), c.unwrapped) << ::testing::PrintToString(c.top.size());
}

// The first archive has a file beside App/, so App/ is kept as a folder inside destination rather
// than unwrapped.
TEST_F(ProgramUnpack, AnArchiveWithMoreAtItsTopIsTakenAsItIs) {
  std::vector<TestEntry> entries = AppFolder("App/");
  entries.push_back(FileEntry("README.txt", "read me\n"));
  ASSERT_EQ(UnpackProgramArchive(Archive("beside", TestArchiveFormat::kZip, entries), destination), "");
  EXPECT_TRUE(fs::exists(destination + "/App/app.exe"));
  EXPECT_TRUE(fs::exists(destination + "/README.txt"));
  fs::remove_all(destination);
  // A top of files, and links that stay inside, kept as links.
  entries = AppFolder("");
  // This drops the FolderEntry("") that AppFolder("") puts first, so no entry has an empty name.
  entries.erase(entries.begin());
  entries.push_back(LinkEntry("data/current", "readme.txt"));
  // ../helper.dll is resolved from bin/, which gives the top-level helper.dll, so the link stays
  // inside and is kept.
  entries.push_back(LinkEntry("bin/helper.dll", "../helper.dll"));
  // A hard link names its target by its path in the archive, not relative to its own folder.
  entries.push_back(HardLinkEntry("data/copy.txt", "data/readme.txt"));
  ASSERT_EQ(UnpackProgramArchive(Archive("flat", TestArchiveFormat::kTar, entries), destination), "");
  EXPECT_TRUE(fs::exists(destination + "/app.exe"));
  EXPECT_EQ(fs::read_symlink(destination + "/data/current"), "readme.txt");
  EXPECT_EQ(ReadText(destination + "/bin/helper.dll"), TestPeBytes(true));
  EXPECT_EQ(ReadText(destination + "/data/copy.txt"), "hello from the data folder\n");
}

// Each refusal holds one "{}", which is replaced by the archive's path because that path is only
// known once the archive is written.
TEST_F(ProgramUnpack, HostileEntriesAreRefusedNamingThemAndNothingIsLeft) {
  const TestEntry exe = FileEntry("App/app.exe", TestPeBytes(false));
  const struct {
    const char* what;
    TestArchiveFormat format;
    std::vector<TestEntry> entries;
    std::string refusal;
  } cases[] = {
      {"an absolute path", TestArchiveFormat::kTar, {exe, FileEntry("/tmp/quillon-evil.dll", "x")},
       "\"/tmp/quillon-evil.dll\" in \"{}\" has an absolute path"},
      {"an absolute path in a zip", TestArchiveFormat::kZip, {exe, FileEntry("/tmp/quillon-evil.dll", "x")},
       "\"/tmp/quillon-evil.dll\" in \"{}\" has an absolute path"},
      {"a .. component", TestArchiveFormat::kZip, {exe, FileEntry("App/../../quillon-evil.dll", "x")},
       "\"App/../../quillon-evil.dll\" in \"{}\" holds a \"..\" component"},
      {"a .. component written with backslashes", TestArchiveFormat::kTar,
       {exe, FileEntry("App\\..\\..\\quillon-evil.dll", "x")},
       "\"App\\..\\..\\quillon-evil.dll\" in \"{}\" holds a \"..\" component"},
      {"a line feed in a name", TestArchiveFormat::kTar, {exe, FileEntry("App/two\nlines.txt", "x")},
       "\"App/two\\nlines.txt\" in \"{}\" holds a control character (such as a line feed) in its name"},
      {"a symbolic link leading out", TestArchiveFormat::kTar,
       {exe, LinkEntry("App/passwd", "../../../../../etc/passwd")},
       "\"App/passwd\" in \"{}\" is a link leading out of the folder (to \"../../../../../etc/passwd\")"},
      {"a symbolic link leading out, in a zip", TestArchiveFormat::kZip,
       {exe, LinkEntry("App/etc", "/etc")},
       "\"App/etc\" in \"{}\" is a link leading out of the folder (to \"/etc\")"},
      {"links leading out only together", TestArchiveFormat::kTar,
       {exe, LinkEntry("App/up", "sub/.."), FolderEntry("App/sub/"),
        LinkEntry("App/out", "up/.."), FolderEntry("App/sub/")},
       "\"App/out\" in \"{}\" is a link leading out of the folder (to \"up/..\", followed through the links on its way)"},
      {"a link leading out of the unwrapped folder", TestArchiveFormat::kZip,
       {exe, LinkEntry("App/beside", "../beside.txt")},
       "\"App/beside\" in \"{}\" is a link leading out of the folder (to \"../beside.txt\", followed through the links on its way)"},
      {"a file written through a link", TestArchiveFormat::kTar,
       {exe, LinkEntry("App/lib", "."), FileEntry("App/lib/x.dll", "x")},
       "\"App/lib/x.dll\" in \"{}\" cannot be made: something other than a folder stands in its way"},
      {"a hard link leading out", TestArchiveFormat::kTar,
       {exe, HardLinkEntry("App/shadow", "../../etc/shadow")},
       "\"App/shadow\" in \"{}\" is a hard link leading out of the folder (to \"../../etc/shadow\")"},
      {"a hard link to an absolute path", TestArchiveFormat::kTar,
       {exe, HardLinkEntry("App/shadow", "/etc/shadow")},
       "\"App/shadow\" in \"{}\" is a hard link leading out of the folder (to \"/etc/shadow\")"},
      {"a hard link to a link", TestArchiveFormat::kTar,
       {exe, LinkEntry("App/sub/l", "../app.exe"), HardLinkEntry("App/l", "App/sub/l")},
       "\"App/l\" in \"{}\" is a hard link to \"App/sub/l\", which is no file unpacked before it, or it cannot be made"},
      {"a FIFO", TestArchiveFormat::kTar, {exe, SpecialEntry("App/pipe", TestEntry::kFifo)},
       "\"App/pipe\" in \"{}\" is a device, FIFO or socket"},
      {"a device", TestArchiveFormat::kTar, {exe, SpecialEntry("App/null", TestEntry::kCharDevice)},
       "\"App/null\" in \"{}\" is a device, FIFO or socket"},
      {"a file there twice", TestArchiveFormat::kTar, {exe, exe}, "\"App/app.exe\" in \"{}\" cannot be made: it is there twice"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string archive = Archive("hostile", c.format, c.entries);
    std::string refusal = c.refusal;
    // Each refusal text holds exactly one "{}".
    refusal.replace(refusal.find("{}"), 2, archive);
    EXPECT_EQ(UnpackProgramArchive(archive, destination), refusal);
    ExpectNothingLeft(c.what);
    // These are the places the absolute entry and the ".." entries could have landed. root is two
    // levels up from out/program.
    EXPECT_FALSE(fs::exists("/tmp/quillon-evil.dll"));
    EXPECT_FALSE(fs::exists(root + "/quillon-evil.dll"));
    // The archive is removed, so each case's "hostile" archive holds only that case's entries.
    fs::remove(archive);
  }
}

// At a few hundred KiB, 100 times the archive is only tens of MiB. That is under the 64 MiB that
// ratioFreeBytes allows to be packed tightly, so the refusal comes only past 64 MiB.
TEST_F(ProgramUnpack, BombsAndLyingHeadersAreRefusedAtTheirBoundWithNothingLeft) {
  // 200 MiB of zeros in a zip of a few hundred KiB: refused once past 64 MiB, at the default bounds.
  std::string archive = Archive("bomb", TestArchiveFormat::kZip, {ZerosEntry("App/data.bin", std::uint64_t{200} << 20)});
  EXPECT_EQ(UnpackProgramArchive(archive, destination),
            "\"" + archive + "\" unpacks to more than 100 times its own size, as a compression bomb does (only the first 64 MiB may be packed that tightly)");
  ExpectNothingLeft("a zip bomb");

  // Its header says 1000 bytes; the data inflates to far more.
  ASSERT_TRUE(PatchZipDeclaredSizes(archive, 1000));
  EXPECT_EQ(UnpackProgramArchive(archive, destination),
            "\"App/data.bin\" in \"" + archive + "\" holds more bytes than the 1000 its header declares");
  ExpectNothingLeft("a zip whose header lies");

  // A tar header declaring 16 GiB - 1, over a bound of 1 MiB, in an archive of two blocks.
  UnpackBounds small;
  // small allows 1 MiB (1048576 bytes) and 5 entries. It is used for the rest of this test.
  small.maxBytes = std::uint64_t{1} << 20;
  small.maxEntries = 5;
  archive = Archive("liar", TestArchiveFormat::kTar, {FileEntry("big.bin", "0123456789")});
  // Tar sizes are octal, so eleven 7s is 2^33 - 1 = 8589934591, the number the refusal quotes. The
  // archive itself is only a header block and a data block.
  ASSERT_TRUE(PatchTarDeclaredSize(archive, "77777777777"));
  EXPECT_EQ(UnpackProgramArchive(archive, destination, small),
            "\"big.bin\" in \"" + archive + "\" declares 8589934591 bytes: \"" + archive +
                "\" unpacks to more than 1 MiB, the most a program's folder may hold");
  ExpectNothingLeft("a tar whose header claims 8 GiB");

  // Bytes and entries past the bounds, with nothing compressed.
  archive = Archive("big", TestArchiveFormat::kTar, {ZerosEntry("a.bin", 600 * 1024), ZerosEntry("b.bin", 600 * 1024)});
  EXPECT_EQ(UnpackProgramArchive(archive, destination, small),
            "\"b.bin\" in \"" + archive + "\" declares 614400 bytes: \"" + archive +
                "\" unpacks to more than 1 MiB, the most a program's folder may hold");
  ExpectNothingLeft("too many bytes");
  std::vector<TestEntry> many;
  // Six one-byte files are one entry over the bound of 5. The refusal names the archive rather
  // than an entry.
  for (int i = 0; i < 6; ++i) many.push_back(FileEntry("f" + std::to_string(i), "x"));
  archive = Archive("many", TestArchiveFormat::kZip, many);
  EXPECT_EQ(UnpackProgramArchive(archive, destination, small),
            "\"" + archive + "\" holds more than 5 entries (files, folders and links), the most a program's folder may hold");
  ExpectNothingLeft("too many entries");
}

TEST_F(ProgramUnpack, AQuitSignalWhileUnpackingLeavesNothingBehind) {
  std::vector<TestEntry> many;
  for (int i = 0; i < 20000; ++i) many.push_back(FileEntry("App/f" + std::to_string(i) + ".txt", "x"));
  const std::string archive = Archive("slow", TestArchiveFormat::kTar, many);
  // The unpack runs in a child process, so the SIGTERM can reach it during the unpack without
  // ending the test process.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child watches quit signals before it unpacks, so a SIGTERM is recorded and the unpack
    // returns "" instead of the process dying.
    WatchQuitSignals();
    const std::string refusal = UnpackProgramArchive(archive, destination);
    // Exit 0 means the unpack returned "" because of the SIGTERM; 2 means it finished first; 3
    // means it refused the archive. _exit skips atexit handlers and stdio flushing that the child
    // shares with the forked test process.
    _exit(refusal.empty() && QuitSignal() == SIGTERM ? 0 : refusal.empty() ? 2 : 3);
  }
  // Once its first files are there, the unpacking is under way.
  bool started = false;
  // The poll runs up to 2000 tries with a 2 ms sleep each, so it waits at least about 4 s. It
  // looks inside every entry of out/, because the temporary folder's name is not known.
  for (int i = 0; i < 2000 && !started; ++i, usleep(2000)) {
    for (const auto& entry : fs::directory_iterator(root + "/out")) {
      started = started || fs::exists(entry.path() / "App/f10.txt");
    }
  }
  // The signal is sent even if the start was never seen, so the child is always stopped and
  // reaped.
  kill(child, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(started) << "the unpacking never began";
  // WIFEXITED is false when the SIGTERM killed the child, which means the signal was not caught.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2: it ended before the signal; 3: it refused the archive";
  ExpectNothingLeft("a quit");
}

TEST_F(ProgramUnpack, AFolderIsCopiedWholeWithItsInsideLinksAndRefusedForLinksOut) {
  const std::string folder = root + "/in/App";
  fs::create_directories(folder + "/data/empty");
  std::ofstream(folder + "/app.exe") << TestPeBytes(false);
  std::ofstream(folder + "/data/readme.txt") << "hello\n";
  // A relative link that stays inside the folder; the copy keeps it as a link with the same
  // target.
  fs::create_symlink("data/readme.txt", folder + "/readme");
  ASSERT_EQ(CopyProgramFolder(folder, destination), "");
  EXPECT_EQ(ReadText(destination + "/app.exe"), TestPeBytes(false));
  EXPECT_EQ(ReadText(destination + "/data/readme.txt"), "hello\n");
  EXPECT_TRUE(fs::is_directory(destination + "/data/empty"));
  EXPECT_EQ(fs::read_symlink(destination + "/readme"), "data/readme.txt");
  fs::remove_all(destination);

  const struct {
    const char* what;
    std::string link;
    std::string target;
    std::string refusal;
  } cases[] = {
      {"a link leading out", "data/hosts", "/etc/hosts", "\"data/hosts\" in \"{}\" is a link leading out of the folder (to \"/etc/hosts\")"},
      {"a link climbing out", "up", "../..", "\"up\" in \"{}\" is a link leading out of the folder (to \"../..\")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::create_symlink(c.target, folder + "/" + c.link);
    std::string refusal = c.refusal;
    refusal.replace(refusal.find("{}"), 2, folder);
    EXPECT_EQ(CopyProgramFolder(folder, destination), refusal);
    ExpectNothingLeft(c.what);
    fs::remove(folder + "/" + c.link);
  }
  // A FIFO in the source folder is refused; it is removed after the check.
  ASSERT_EQ(mkfifo((folder + "/pipe").c_str(), 0644), 0);
  EXPECT_EQ(CopyProgramFolder(folder, destination), "\"pipe\" in \"" + folder + "\" is a device, FIFO or socket");
  ExpectNothingLeft("a FIFO");
  fs::remove(folder + "/pipe");

  // The destination lies inside the folder being copied. The copy is refused and the destination
  // is not made.
  EXPECT_EQ(CopyProgramFolder(folder, folder + "/data/program"),
            "\"" + folder + "\" holds the place it would be copied to; make the bundle outside it");
  EXPECT_FALSE(fs::exists(folder + "/data/program"));

  // Over the bounds: refused before anything is copied, also for a sparse file of 17 GiB.
  UnpackBounds small;
  // The folder holds data, data/empty, app.exe, data/readme.txt and the readme link. That is 5
  // entries, one over 4.
  small.maxEntries = 4;
  EXPECT_EQ(CopyProgramFolder(folder, destination, small),
            "\"" + folder + "\" holds more than 4 entries (files, folders and links), the most a program's folder may hold");
  ExpectNothingLeft("too many entries");
  // resize_file to 17 << 30 = 18253611008 bytes makes a sparse file, so little disk is used. It is
  // refused from its size before any copying, because 16 GiB is the default bound.
  fs::resize_file(folder + "/data/readme.txt", std::uint64_t{17} << 30);
  EXPECT_EQ(CopyProgramFolder(folder, destination),
            "\"data/readme.txt\" in \"" + folder + "\" declares 18253611008 bytes: \"" + folder +
                "\" holds more than 16 GiB, the most a program's folder may hold");
  ExpectNothingLeft("17 GiB");
}

TEST(UnpackBoundsText, DescribesBytesAsPeopleReadThem) {
  EXPECT_EQ(DescribeBytes(UnpackBounds().maxBytes), "16 GiB");
  EXPECT_EQ(DescribeBytes(UnpackBounds().ratioFreeBytes), "64 MiB");
  EXPECT_EQ(DescribeBytes(1500), "1500 bytes");
}

}  // namespace
