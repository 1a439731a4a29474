#include "platform/process_state.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace {

// Returns a child that ends at once and is left unreaped; the caller reaps it.
pid_t StartZombie() {
  pid_t pid = fork();
  if (pid == 0) _exit(0);
  // Its stat line shows "Z" once it has ended.
  const auto start = std::chrono::steady_clock::now();
  const auto giveUp = start + std::chrono::seconds(10);
  while (!IsZombieProcess(pid) && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return pid;
}

TEST(ProbeProcessTest, TellsGoneOursAndZombies) {
  EXPECT_EQ(ProbeProcess(getpid()), Liveness::kOurs);
  EXPECT_TRUE(IsProcessRunning(getpid()));
  // Process groups are never probed: our own would always answer.
  for (pid_t pid : {0, -1, -static_cast<pid_t>(getpgrp())}) {
    EXPECT_EQ(ProbeProcess(pid), Liveness::kGone) << pid;
    EXPECT_FALSE(IsProcessRunning(pid)) << pid;
  }
  const pid_t zombie = StartZombie();
  ASSERT_GT(zombie, 0);
  // A zombie is alive to the probe (its ID is still taken), but it runs no more.
  EXPECT_EQ(ProbeProcess(zombie), Liveness::kOurs);
  EXPECT_FALSE(IsProcessRunning(zombie));
  ASSERT_EQ(waitpid(zombie, nullptr, 0), zombie);
  EXPECT_EQ(ProbeProcess(zombie), Liveness::kGone);
}

TEST(ProbeProcessTest, AProcessOfAnotherUserIsAliveButNotOurs) {
  if (getuid() != 0) {
    // Process 1 belongs to root, and the probe of it is refused.
    EXPECT_EQ(ProbeProcess(1), Liveness::kNotOurs);
    EXPECT_TRUE(IsProcessRunning(1));
    return;
  }
  const pid_t parent = getpid();
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    const bool told = ProbeProcess(parent) == Liveness::kNotOurs && IsProcessRunning(parent);
    _exit(told ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "cannot switch to the user nobody here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ProcessGroupTest, TellsLiveNoneAndCannotTell) {
  EXPECT_EQ(ProcessGroupHasLiveMember(getpgrp()), std::optional<bool>(true));
  // A group ID that no process has: no member.
  EXPECT_EQ(ProcessGroupHasLiveMember(4000123), std::optional<bool>(false));
  if (getuid() != 0) return;
  // Behind an empty /proc, in a mount namespace of its own, nothing can be told.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
#if defined(__linux__)
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", "/proc", "tmpfs", MS_NOSUID | MS_NODEV, "size=16k") != 0) {
      _exit(2);
    }
    _exit(ProcessGroupHasLiveMember(getpgrp()) == std::nullopt ? 0 : 1);
#else
    _exit(2);
#endif
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "cannot hide /proc here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
