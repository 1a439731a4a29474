/*
 * Tests FindPlaceFault, its messages and the dialog check against a bundle that MakeTestBundle
 * builds for each case and that the case then spoils in one way. Faults that depend on ownership
 * or on a mount are found in a forked child that first drops to nobody or mounts the bundle
 * read-only. The child sends back the text that Describe makes through a pipe, so the test process
 * keeps its own user and mounts. Cases that need root skip themselves otherwise.
 */
#include "engine/where_it_lies.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "bundle/companions.h"
#include "engine/dialogs.h"
#include "engine/test_env.h"
#include "tests/fixture.h"

namespace fs = std::filesystem;

namespace {

// What FindPlaceFault found, as "«fault number» «path»".
std::string Describe(const PlaceFinding& finding) {
  // The fault is written as its enumerator's number: kNone 0, kReadOnlyVolume 1, kNotWritable 2,
  // kPrefixOfAnotherUser 3, kMissingCompanion 4. A good bundle therefore reads "0 ", with an empty
  // path.
  return std::to_string(static_cast<int>(finding.fault)) + " " + finding.path;
}

// Returns Describe(FindPlaceFault(paths)) as a child process finds it after prepare (run in the
// child: a change of user, a mount namespace); "child failed" when prepare could not be done.
std::string FindInChild(const BundlePaths& paths, const std::function<bool()>& prepare) {
  int pipeFds[2];
  // "no pipe" never equals an expected text or "child failed", so the test fails rather than
  // skips.
  if (pipe(pipeFds) != 0) return "no pipe";
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipeFds[0]);
    // A failed prepare ends the child with status 1, which the parent turns into "child failed";
    // _exit skips atexit handlers and the flushing of stdio buffers copied from the parent.
    if (!prepare()) _exit(1);
    const std::string text = Describe(FindPlaceFault(paths));
    const ssize_t written = write(pipeFds[1], text.data(), text.size());
    // A short write also counts as failure, so a partial text is never compared.
    _exit(written == static_cast<ssize_t>(text.size()) ? 0 : 1);
  }
  // The parent must close its write end, or read would never see end of file while that end stays
  // open.
  close(pipeFds[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = read(pipeFds[0], buffer, sizeof(buffer))) > 0;) {
    text.append(buffer, static_cast<std::size_t>(got));
  }
  // End of file comes once the child has exited and its write end has closed.
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // The text counts only after an exit with status 0; a child killed by a signal, or one that
  // exited with 1, gives "child failed".
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : "child failed";
}

bool BecomeNobody() {
  // The order matters: groups and gid can only be dropped while still root, since setuid to nobody
  // gives up the right to call setgroups or setgid. The empty group list also drops root's
  // supplementary groups.
  return setgroups(0, nullptr) == 0 && setgid(kNobodyGid) == 0 && setuid(kNobodyUid) == 0;
}

// Hands every entry of the bundle's folder to nobody.
void HandToNobody(const TestBundle& bundle) {
  // Lets others read and search the bundle's root, which the iterator does not yield and which
  // stays root's.
  chmod(bundle.root.c_str(), 0755);
  for (const auto& entry : fs::recursive_directory_iterator(bundle.root)) {
    // lchown changes each link itself rather than its target, so no file outside the bundle is
    // handed over.
    EXPECT_EQ(lchown(entry.path().c_str(), kNobodyUid, kNobodyGid), 0) << entry.path();
  }
}

TEST_F(BundleTest, AGoodBundleHasNoPlaceFault) {
  EXPECT_EQ(Describe(FindPlaceFault(bundle.paths)), "0 ");
  EXPECT_EQ(WinePrefixOf(bundle.paths), bundle.contents + "/SharedSupport/Ambergate/support/default");
}

// Faults any user can make; a missing Logs folder is the X11 start's to report.
TEST(FindPlaceFault, MissingPartsAndTheCompanion) {
  // The expected path is bundle.contents + pathTail, or "" when pathTail is empty.
  const struct {
    const char* name;
    std::function<void(const TestBundle&)> spoil;
    PlaceFault fault;
    std::string pathTail;
  } cases[] = {
      {"no pidof", [](const TestBundle& b) { fs::remove(b.paths.macos + "/pidof"); },
       PlaceFault::kMissingCompanion, "/MacOS/pidof"},
      {"pidof not executable",
       [](const TestBundle& b) { EXPECT_EQ(chmod((b.paths.macos + "/pidof").c_str(), 0644), 0); },
       PlaceFault::kMissingCompanion, "/MacOS/pidof"},
      {"pidof a folder",
       [](const TestBundle& b) {
         // A folder named pidof fails IsExecutableFile just as a missing one does.
         fs::remove(b.paths.macos + "/pidof");
         fs::create_directory(b.paths.macos + "/pidof");
       },
       PlaceFault::kMissingCompanion, "/MacOS/pidof"},
      {"no Logs folder", [](const TestBundle& b) { fs::remove_all(b.contents + "/Resources/Logs"); },
       PlaceFault::kNone, ""},
      {"no prefix yet",
       [](const TestBundle& b) { fs::remove_all(b.contents + "/SharedSupport/Ambergate/support/default"); },
       PlaceFault::kNone, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh bundle, so no spoil carries over to the next case.
    TestBundle bundle = MakeTestBundle();
    c.spoil(bundle);
    const PlaceFinding finding = FindPlaceFault(bundle.paths);
    EXPECT_EQ(finding.fault, c.fault);
    // For "no pidof" this is contents + "/MacOS/pidof", since MacOS lies in Contents.
    EXPECT_EQ(finding.path, c.pathTail.empty() ? "" : bundle.contents + c.pathTail);
    RemoveTestBundle(bundle);
  }
}

// Faults of ownership and write access, as the unprivileged user nobody finds them; needs root
// to hand the bundle over.
TEST(FindPlaceFault, AnotherUsersFilesAndPrefix) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to hand files to another user";
  const std::string prefixTail = "/SharedSupport/Ambergate/support/default";
  const struct {
    const char* name;
    // Runs as root after the hand-over, so whatever it chowns or writes gives that part of the
    // bundle back to root.
    std::function<void(const TestBundle&)> keepForRoot;  // after the bundle went to nobody
    PlaceFault fault;
    std::string pathTail;
  } cases[] = {
      {"all nobody's", [](const TestBundle&) {}, PlaceFault::kNone, ""},
      {"Contents root's", [](const TestBundle& b) { EXPECT_EQ(chown(b.contents.c_str(), 0, 0), 0); },
       PlaceFault::kNotWritable, ""},
      {"MacOS root's", [](const TestBundle& b) { EXPECT_EQ(chown(b.paths.macos.c_str(), 0, 0), 0); },
       PlaceFault::kNotWritable, "/MacOS"},
      {"Logs root's",
       [](const TestBundle& b) { EXPECT_EQ(chown((b.contents + "/Resources/Logs").c_str(), 0, 0), 0); },
       PlaceFault::kNotWritable, "/Resources/Logs"},
      {"instance file root's",
       [](const TestBundle& b) {
         // Written by root after the hand-over; 0644 gives others read access only, so nobody
         // finds the instance file not writable.
         WriteFile(b.paths.instanceFile, "Not Running\n");
         chmod(b.paths.instanceFile.c_str(), 0644);
       },
       PlaceFault::kNotWritable, "/.AlreadyRunningPID"},
      {"old X11 log root's",
       [](const TestBundle& b) {
         // Reaching this file shows that files are judged only after Contents, MacOS and Logs have
         // passed.
         WriteFile(b.contents + "/Resources/Logs/LastX11.log", "old\n");
         chmod((b.contents + "/Resources/Logs/LastX11.log").c_str(), 0644);
       },
       PlaceFault::kNotWritable, "/Resources/Logs/LastX11.log"},
      {"prefix root's",
       [prefixTail](const TestBundle& b) { EXPECT_EQ(chown((b.contents + prefixTail).c_str(), 0, 0), 0); },
       PlaceFault::kPrefixOfAnotherUser, prefixTail},
      {"prefix nobody's but read-only",
       [prefixTail](const TestBundle& b) {
         // The prefix is still nobody's, so the owner check passes; 0555 then fails the write
         // check, giving kNotWritable rather than kPrefixOfAnotherUser.
         EXPECT_EQ(chmod((b.contents + prefixTail).c_str(), 0555), 0);
       },
       PlaceFault::kNotWritable, prefixTail},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestBundle bundle = MakeTestBundle();
    // The hand-over must come before keepForRoot, or it would give nobody back what the case kept
    // for root.
    HandToNobody(bundle);
    c.keepForRoot(bundle);
    // For example, "Contents root's" has an empty tail, so the expected text is "2 " + contents;
    // Contents is the first path checked.
    const std::string expected =
        std::to_string(static_cast<int>(c.fault)) + " " +
        (c.fault == PlaceFault::kNone ? "" : bundle.contents + c.pathTail);
    // Only the child becomes nobody, so the test process stays root to set up the next case and to
    // remove the bundle.
    EXPECT_EQ(FindInChild(bundle.paths, BecomeNobody), expected);
    RemoveTestBundle(bundle);
  }
}

// The same prefix, as root finds it: Wine refuses a prefix of another user, root or not.
TEST_F(BundleTest, PrefixOfAnotherUserForRoot) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to hand the prefix to another user";
  const std::string prefix = WinePrefixOf(bundle.paths);
  // Root passes any write check, so only the owner check can flag this prefix.
  ASSERT_EQ(chown(prefix.c_str(), kNobodyUid, kNobodyGid), 0);
  const PlaceFinding finding = FindPlaceFault(bundle.paths);
  EXPECT_EQ(finding.fault, PlaceFault::kPrefixOfAnotherUser);
  EXPECT_EQ(finding.path, prefix);
}

// A read-only mount of the bundle, in a mount namespace of the child's own.
TEST_F(BundleTest, ReadOnlyVolume) {
  const std::string app = bundle.app;
  auto mountReadOnly = [app]() {
    // unshare gives the child its own mount namespace, and making "/" recursively private keeps
    // the later mounts from reaching the parent's namespace. The bind mount of the app onto itself
    // can only be made read-only by a remount.
    return unshare(CLONE_NEWNS) == 0 &&
           mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount(app.c_str(), app.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
           mount(nullptr, app.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
  };
  const std::string found = FindInChild(bundle.paths, mountReadOnly);
  // Only a failed setup skips the test; any other wrong text fails it.
  if (found == "child failed") GTEST_SKIP() << "needs root and mount namespaces";
  // Contents is the first path checked, so it is the one reported.
  EXPECT_EQ(found, std::to_string(static_cast<int>(PlaceFault::kReadOnlyVolume)) + " " +
                       bundle.contents);
}

TEST(PlaceFaultMessage, NamesThePathTheCauseAndTheFix) {
  const std::string path = "/Volumes/Game/W.app/Contents";
  const struct {
    PlaceFault fault;
    const char* cause;
    const char* fix;
  } cases[] = {
      {PlaceFault::kReadOnlyVolume, "is on a read-only volume", "such as Applications"},
      {PlaceFault::kNotWritable, "this user may not write", "such as Applications"},
      {PlaceFault::kPrefixOfAnotherUser, "belongs to another user", "such as Applications"},
      {PlaceFault::kMissingCompanion, "is missing or is not an executable file",
       "Restore it from the wrapper's original copy"},
  };
  for (const auto& c : cases) {
    const std::string text = PlaceFaultMessage({c.fault, path});
    // rfind with position 0 returns 0 only when the text starts with "Whoops! ".
    EXPECT_EQ(text.rfind("Whoops! ", 0), 0u) << text;
    EXPECT_NE(text.find(path), std::string::npos) << text;
    EXPECT_NE(text.find(c.cause), std::string::npos) << text;
    EXPECT_NE(text.find(c.fix), std::string::npos) << text;
    EXPECT_NE(text.find("Nothing was started."), std::string::npos) << text;
  }
  // A default PlaceFinding is kNone, whose message is empty.
  EXPECT_EQ(PlaceFaultMessage({}), "");
}

// The missing marker is told only after a search that looked; otherwise the true cause.
TEST(X11AppNotFoundMessage, TellsTheTrueCause) {
  TestBundle bundle = MakeTestBundle();
  const BundlePaths& p = bundle.paths;
  EXPECT_EQ(X11AppNotFoundMessage(p.macos, X11Lookup::kLooked), NoX11ApplicationMessage(p.macos));
  EXPECT_EQ(X11AppNotFoundMessage(p.macos, X11Lookup::kScratchFileNotWritten),
            X11SearchScratchFileMessage(p.tempFile));
  EXPECT_EQ(X11AppNotFoundMessage(p.macos, X11Lookup::kCommandNotRun), X11SearchNotRunMessage(p.macos));
  // A place that cannot work: that is the cause, whatever the search met.
  fs::remove(p.macos + "/pidof");
  // With pidof gone, the place's fault replaces both of the messages that say why the search could
  // not look.
  for (X11Lookup lookup : {X11Lookup::kScratchFileNotWritten, X11Lookup::kCommandNotRun}) {
    EXPECT_EQ(X11AppNotFoundMessage(p.macos, lookup), MissingCompanionMessage(p.macos + "/pidof"));
  }
  // kLooked returns before the place is checked, so it keeps the marker message.
  EXPECT_EQ(X11AppNotFoundMessage(p.macos, X11Lookup::kLooked), NoX11ApplicationMessage(p.macos));
  RemoveTestBundle(bundle);
}

// The check shows one dialog for the fault it found, and none for a good bundle.
TEST_F(BundleTest, IsUsableWhereItLiesShowsOneDialog) {
  // PATH leads to the bundle's zenity, whose calls RecordedCalls and RecordedArgs report.
  ScopedEnv path("PATH", StandInDialogPath(bundle));
  ScopedEnv display("DISPLAY", ":quillon-test");
  testing::internal::CaptureStderr();
  EXPECT_TRUE(IsUsableWhereItLies(bundle.paths));
  // A good bundle writes nothing to stderr and opens no dialog.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(RecordedCalls(bundle, "zenity"), 0);
  fs::remove(bundle.paths.macos + "/pidof");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(IsUsableWhereItLies(bundle.paths));
  const std::string message = MissingCompanionMessage(bundle.paths.macos + "/pidof");
  // The message goes to stderr, with a newline, as well as to the dialog.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), message + "\n");
  EXPECT_EQ(RecordedCalls(bundle, "zenity"), 1);
  EXPECT_EQ(RecordedArgs(bundle, "zenity"),
            (std::vector<std::string>{"--error", "--no-markup", "--text=" + message}));
}

}  // namespace
