#include "tools/windows_program.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

WindowsFileKind KindOfWindowsHead(const std::string& head) {
  std::string why;
  const std::optional<PeHeaders> headers = ParsePeHeaders(head, &why);
  if (headers) return IsDll(*headers) ? WindowsFileKind::kDll : WindowsFileKind::kProgram;
  // The tool's own rule, not a header read: "MZ" alone is taken in as a program, and Wine says
  // whether it runs it.
  return head.compare(0, 2, "MZ") == 0 ? WindowsFileKind::kMzOnly : WindowsFileKind::kOther;
}

WindowsFileKind KindOfWindowsFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return WindowsFileKind::kUnreadable;
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return WindowsFileKind::kUnreadable;
  }
  std::string head(static_cast<std::size_t>(std::min<off_t>(info.st_size, static_cast<off_t>(kWindowsHeadBytes))), '\0');
  std::size_t have = 0;
  while (have < head.size()) {
    const ssize_t got = read(fd, &head[have], head.size() - have);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      close(fd);
      return WindowsFileKind::kUnreadable;
    }
    if (got == 0) break;
    have += static_cast<std::size_t>(got);
  }
  close(fd);
  head.resize(have);
  return KindOfWindowsHead(head);
}

bool IsWindowsProgram(const std::string& path) { return KindOfWindowsFile(path) == WindowsFileKind::kProgram; }
