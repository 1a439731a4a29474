#include "platform/file_access.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/fixture.h"

namespace {

// Returns CheckWriteAccess(path) as the unprivileged user nobody gets it, in a child process.
WriteAccess CheckAsNobody(const std::string& path) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(kNobodyGid) != 0 || setuid(kNobodyUid) != 0) _exit(99);
    _exit(static_cast<int>(CheckWriteAccess(path)));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return static_cast<WriteAccess>(WIFEXITED(status) ? WEXITSTATUS(status) : 99);
}

TEST_F(BundleTest, WriteAccessOfOwnAndMissingPaths) {
  EXPECT_EQ(CheckWriteAccess(bundle.contents), WriteAccess::kWritable);
  EXPECT_EQ(CheckWriteAccess(bundle.paths.infoPlist), WriteAccess::kWritable);
  EXPECT_EQ(CheckWriteAccess(bundle.contents + "/nothing"), WriteAccess::kMissing);
  EXPECT_EQ(CheckWriteAccess(bundle.paths.infoPlist + "/below a file"), WriteAccess::kMissing);
  EXPECT_EQ(CheckWriteAccess(""), WriteAccess::kMissing);
  EXPECT_TRUE(IsFolder(bundle.contents));
  EXPECT_FALSE(IsFolder(bundle.paths.infoPlist));
  EXPECT_FALSE(IsFolder(bundle.contents + "/nothing"));
}

TEST_F(BundleTest, WriteAccessOfAnotherUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  ASSERT_EQ(chmod(bundle.root.c_str(), 0755), 0);
  // Root's folders and files, readable by all: nobody may not write them.
  EXPECT_EQ(CheckAsNobody(bundle.contents), WriteAccess::kDenied);
  EXPECT_EQ(CheckAsNobody(bundle.paths.infoPlist), WriteAccess::kDenied);
  EXPECT_EQ(CheckAsNobody(bundle.contents + "/nothing"), WriteAccess::kMissing);
  // A folder nobody may write but not search is no folder it can create entries in.
  ASSERT_EQ(chown(bundle.paths.macos.c_str(), kNobodyUid, kNobodyGid), 0);
  EXPECT_EQ(CheckAsNobody(bundle.paths.macos), WriteAccess::kWritable);
  ASSERT_EQ(chmod(bundle.paths.macos.c_str(), 0600), 0);
  EXPECT_EQ(CheckAsNobody(bundle.paths.macos), WriteAccess::kDenied);
  // Below a folder it may not enter, nothing can be told but that it may not write there.
  EXPECT_EQ(CheckAsNobody(bundle.paths.macos + "/pidof"), WriteAccess::kDenied);
}

TEST_F(BundleTest, OwnerIsTold) {
  EXPECT_FALSE(IsOwnedByAnotherUser(bundle.contents));
  EXPECT_FALSE(IsOwnedByAnotherUser(bundle.contents + "/nothing"));
  if (geteuid() != 0) return;
  ASSERT_EQ(chown(bundle.contents.c_str(), kNobodyUid, kNobodyGid), 0);
  EXPECT_TRUE(IsOwnedByAnotherUser(bundle.contents));
}

TEST_F(BundleTest, StampTellsWhetherAFileWasWritten) {
  const std::string log = bundle.root + "/log";
  FileStamp before = StampFile(log);
  EXPECT_FALSE(before.exists);
  EXPECT_FALSE(HasFileBeenWrittenSince(log, before));
  WriteFile(log, "");
  EXPECT_TRUE(HasFileBeenWrittenSince(log, before));  // created
  before = StampFile(log);
  EXPECT_FALSE(HasFileBeenWrittenSince(log, before));  // left alone
  // Truncated again as a shell's redirection does, though it stays empty.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const int fd = open(log.c_str(), O_WRONLY | O_TRUNC);
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_TRUE(HasFileBeenWrittenSince(log, before));
  before = StampFile(log);
  // Replaced by another file of the same size.
  WriteFile(log + ".new", "");
  ASSERT_EQ(rename((log + ".new").c_str(), log.c_str()), 0);
  EXPECT_TRUE(HasFileBeenWrittenSince(log, before));
  before = StampFile(log);
  ASSERT_EQ(unlink(log.c_str()), 0);
  EXPECT_FALSE(HasFileBeenWrittenSince(log, before));  // gone: nothing was written
}

}  // namespace
