#include "tools/windows_program.h"

#include <optional>

#include "bundle/text_file.h"

WindowsFileKind KindOfWindowsHead(const std::string& head) {
  std::string why;
  const std::optional<PeHeaders> headers = ParsePeHeaders(head, &why);
  if (headers) return IsDll(*headers) ? WindowsFileKind::kDll : WindowsFileKind::kProgram;
  // The tool's own rule, not a header read: "MZ" alone is taken in as a program, and Wine says
  // whether it runs it.
  return head.compare(0, 2, "MZ") == 0 ? WindowsFileKind::kMzOnly : WindowsFileKind::kOther;
}

WindowsFileKind KindOfWindowsFile(const std::string& path) {
  const std::optional<std::string> head = ReadRegularFile(path, kWindowsHeadBytes);
  return head ? KindOfWindowsHead(*head) : WindowsFileKind::kUnreadable;
}

bool IsWindowsProgram(const std::string& path) { return KindOfWindowsFile(path) == WindowsFileKind::kProgram; }
