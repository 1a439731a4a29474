/*
 * Parses a screen setting of the form "WxHxD" or "WxH" into a ScreenSize, and formats one back
 * with or without its depth.
 */
#include "x11_server/screen_setting.h"

#include <vector>

namespace {

// Returns the decimal number text holds (1 to 5 digits), or -1.
int SmallNumber(const std::string& text) {
  // Capping at five digits keeps the value at or below 99999, so the sum cannot overflow. An empty
  // part, as in "x1080", yields -1, which the range check then rejects.
  if (text.empty() || text.size() > 5) return -1;
  int number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    number = number * 10 + (c - '0');
  }
  return number;
}

}  // namespace

std::optional<ScreenSize> ParseScreen(const std::string& text) {
  std::vector<int> parts;
  std::string::size_type start = 0;
  while (true) {
    const std::string::size_type x = text.find('x', start);
    // When no 'x' remains, substr with npos takes the rest of the text.
    parts.push_back(SmallNumber(text.substr(start, x == std::string::npos ? x : x - start)));
    if (x == std::string::npos) break;
    start = x + 1;
  }
  // For example, "1920x1080x24x1" splits into four parts and is rejected.
  if (parts.size() != 2 && parts.size() != 3) return std::nullopt;
  ScreenSize screen;
  screen.width = parts[0];
  screen.height = parts[1];
  // A bad depth part is -1, which matches no allowed depth below.
  screen.depth = parts.size() == 3 ? parts[2] : 24;
  const auto inRange = [](int n) { return n >= 64 && n <= 16384; };
  if (!inRange(screen.width) || !inRange(screen.height)) return std::nullopt;
  for (int depth : {8, 15, 16, 24, 30, 32}) {
    if (screen.depth == depth) return screen;
  }
  return std::nullopt;
}

std::string ScreenWithDepth(const ScreenSize& screen) {
  return ScreenWithoutDepth(screen) + "x" + std::to_string(screen.depth);
}

std::string ScreenWithoutDepth(const ScreenSize& screen) {
  return std::to_string(screen.width) + "x" + std::to_string(screen.height);
}
