#include "x11_server/display_claim.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bundle/text_file.h"
#include "display/x11_ready.h"
#include "platform/abstract_socket.h"
#include "x11_server/display_address.h"
#include "x11_server/display_socket.h"

namespace {

constexpr char kSocketFolder[] = "/tmp/.X11-unix";

// Returns the process ID a lock file names, or 0 when it names none.
long LockOwner(const std::string& text) {
  char* end = nullptr;
  const long pid = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str() || pid <= 0 || pid > 0x7fffffffL) return 0;
  return pid;
}

// Returns true when pid names a process that lives (one of another user counts too).
bool ProcessLives(long pid) {
  return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// Writes the lock text into a new file at path (mode 0444); false when it cannot.
bool WriteNewLockFile(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0444);
  if (fd < 0) return false;
  const std::string text = LockFileText(static_cast<long>(getpid()));
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  const bool closed = close(fd) == 0;
  if (!written || !closed) {
    unlink(path.c_str());
    return false;
  }
  return true;
}

// Makes /tmp/.X11-unix when missing; false with *why when it cannot, or when what is there is
// no folder of root's or this user's (another user could replace the sockets in it).
bool PrepareSocketFolder(std::string* why) {
  if (mkdir(kSocketFolder, 01777) == 0) {
    // The umask may have taken bits away.
    if (chmod(kSocketFolder, 01777) != 0) {
      *why = std::string("cannot set the mode of ") + kSocketFolder + " (" + std::strerror(errno) + ")";
      return false;
    }
    return true;
  }
  if (errno != EEXIST) {
    *why = std::string("cannot create ") + kSocketFolder + " (" + std::strerror(errno) + ")";
    return false;
  }
  struct stat info;
  if (lstat(kSocketFolder, &info) != 0 || !S_ISDIR(info.st_mode) ||
      (info.st_uid != 0 && info.st_uid != geteuid())) {
    *why = std::string(kSocketFolder) + " is no folder of root's or this user's";
    return false;
  }
  return true;
}

// Returns a new non-blocking, close-on-exec Unix stream socket, or -1.
int NewListeningSocket() {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  if (!MakeNonBlockingAndCloseOnExec(fd)) {
    close(fd);
    return -1;
  }
  return fd;
}

// Binds fd to address and listens; returns 0 or the errno of the step that failed.
int BindAndListen(int fd, const struct sockaddr_un& address, socklen_t length) {
  if (bind(fd, reinterpret_cast<const struct sockaddr*>(&address), length) != 0) return errno;
  if (listen(fd, SOMAXCONN) != 0) return errno;
  return 0;
}

// Listens on the abstract name of display number; false with *why when it is taken.
bool ListenOnAbstractName(int number, DisplayClaim* claim, std::string* why) {
  struct sockaddr_un address;
  const socklen_t length = MakeAbstractSocketAddress(LocalSocketPath(number), &address);
  if (length == 0) return true;
  const int fd = NewListeningSocket();
  if (fd < 0) {
    *why = std::string("cannot make a socket (") + std::strerror(errno) + ")";
    return false;
  }
  const int error = BindAndListen(fd, address, length);
  if (error != 0) {
    close(fd);
    // An abstract name goes with the process that holds it: one in use is held by a live one.
    *why = error == EADDRINUSE
               ? "another process holds the abstract socket name " + LocalSocketPath(number)
               : "cannot listen on the abstract socket name " + LocalSocketPath(number) + " (" +
                     std::strerror(error) + ")";
    return false;
  }
  claim->listeners.push_back(fd);
  return true;
}

// Clears the socket path of display number of a socket left by a killed server; false with
// *why when a server answers there or something other than a socket lies there.
bool ClearSocketPath(const std::string& path, std::string* why) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return true;
    *why = "cannot look at " + path + " (" + std::strerror(errno) + ")";
    return false;
  }
  if (!S_ISSOCK(info.st_mode)) {
    *why = path + " is no socket; remove it";
    return false;
  }
  const int error = ConnectErrorOf(path);
  if (error == 0) {
    *why = "a server answers on " + path;
    return false;
  }
  if (unlink(path.c_str()) != 0 && errno != ENOENT) {
    *why = "cannot remove the stale socket " + path + " (" + std::strerror(errno) + ")";
    return false;
  }
  return true;
}

}  // namespace

std::string LockFileText(long pid) {
  char text[32];
  std::snprintf(text, sizeof(text), "%10ld\n", pid);
  return text;
}

bool TakeDisplayLock(int number, DisplayClaim* claim, std::string* why) {
  claim->number = number;
  const std::string lock = LocalLockPath(number);
  const std::string beside = "/tmp/.tX" + std::to_string(number) + "-lock." + std::to_string(getpid());
  unlink(beside.c_str());
  if (!WriteNewLockFile(beside)) {
    *why = "cannot write " + beside + " (" + std::strerror(errno) + ")";
    return false;
  }
  // A few rounds: a stale lock removed here may be taken by another server in between.
  for (int round = 0; round < 3; ++round) {
    if (link(beside.c_str(), lock.c_str()) == 0) {
      unlink(beside.c_str());
      claim->lockHeld = true;
      return true;
    }
    if (errno != EEXIST) {
      *why = "cannot make " + lock + " (" + std::strerror(errno) + ")";
      unlink(beside.c_str());
      return false;
    }
    const std::optional<std::string> text = ReadRegularFile(lock, 64);
    if (!text) {
      *why = lock + " is no readable regular file; remove it";
      unlink(beside.c_str());
      return false;
    }
    const long owner = LockOwner(*text);
    if (owner != 0 && ProcessLives(owner)) {
      *why = "display :" + std::to_string(number) + " is taken: " + lock + " names the live process " +
             std::to_string(owner);
      unlink(beside.c_str());
      return false;
    }
    // Stale: its server has ended.
    unlink(lock.c_str());
  }
  *why = "cannot take " + lock + ": other servers keep making it";
  unlink(beside.c_str());
  return false;
}

bool ListenOnDisplay(int number, DisplayClaim* claim, std::string* why) {
  claim->number = number;
  if (!PrepareSocketFolder(why)) return false;
  // The abstract name first: while another process holds it, that one serves the display.
  if (!ListenOnAbstractName(number, claim, why)) return false;
  const std::string path = LocalSocketPath(number);
  if (!ClearSocketPath(path, why)) return false;
  struct sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = NewListeningSocket();
  if (fd < 0) {
    *why = std::string("cannot make a socket (") + std::strerror(errno) + ")";
    return false;
  }
  // Only this user may connect through the file; the peer check covers the abstract name.
  const mode_t old = umask(077);
  const int boundError =
      bind(fd, reinterpret_cast<const struct sockaddr*>(&address), sizeof(address)) == 0 ? 0 : errno;
  umask(old);
  if (boundError != 0) {
    close(fd);
    *why = "cannot bind " + path + " (" + std::strerror(boundError) + ")";
    return false;
  }
  claim->socketMade = true;
  claim->listeners.push_back(fd);
  if (listen(fd, SOMAXCONN) != 0) {
    *why = "cannot listen on " + path + " (" + std::strerror(errno) + ")";
    return false;
  }
  return true;
}

void ReleaseDisplay(DisplayClaim* claim) {
  for (int fd : claim->listeners) close(fd);
  claim->listeners.clear();
  if (claim->socketMade) unlink(LocalSocketPath(claim->number).c_str());
  claim->socketMade = false;
  if (claim->lockHeld) {
    const std::optional<std::string> text = ReadRegularFile(LocalLockPath(claim->number), 64);
    if (text && LockOwner(*text) == static_cast<long>(getpid())) {
      unlink(LocalLockPath(claim->number).c_str());
    }
  }
  claim->lockHeld = false;
}
