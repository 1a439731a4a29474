#include "tools/windows_program.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace {

std::uint32_t ReadLittleEndian(const std::string& bytes, std::size_t at, std::size_t width) {
  std::uint32_t value = 0;
  for (std::size_t i = width; i-- > 0;) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

}  // namespace

WindowsFileKind KindOfWindowsHead(const std::string& head) {
  if (head.size() < 2 || head[0] != 'M' || head[1] != 'Z') return WindowsFileKind::kOther;
  const std::size_t lfanewAt = 0x3C;
  if (head.size() < lfanewAt + 4) return WindowsFileKind::kMzOnly;
  const std::size_t pe = ReadLittleEndian(head, lfanewAt, 4);
  // The signature (4 bytes) and the COFF header (20 bytes, its characteristics the last 2).
  const std::size_t characteristicsAt = pe + 4 + 18;
  if (pe < lfanewAt + 4 || pe > head.size() || head.size() - pe < 4 + 20) return WindowsFileKind::kMzOnly;
  if (head.compare(pe, 4, std::string("PE\0\0", 4)) != 0) return WindowsFileKind::kMzOnly;
  const std::uint32_t kImageFileDll = 0x2000;
  return (ReadLittleEndian(head, characteristicsAt, 2) & kImageFileDll) != 0 ? WindowsFileKind::kDll
                                                                             : WindowsFileKind::kProgram;
}

WindowsFileKind KindOfWindowsFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return WindowsFileKind::kUnreadable;
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return WindowsFileKind::kUnreadable;
  }
  std::string head(kWindowsHeadBytes, '\0');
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
