/*
 * Writes log lines to standard error, prefixed with kLogHead, retrying interrupted and partial
 * writes. LogThrottled thins out floods: it keeps a per-kind time and count of skipped lines, and
 * passes the lines that survive to LogLine.
 */
#include "x11_server/server_log.h"

#include <unistd.h>

#include <cerrno>

void LogLine(const std::string& line) {
  const std::string text = kLogHead + line + "\n";
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = write(2, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    // A log that cannot be written loses the line; the server goes on.
    if (n <= 0) return;
    written += static_cast<std::size_t>(n);
  }
}

void LogThrottled(LogThrottle* throttle, const std::string& line) {
  const auto now = std::chrono::steady_clock::now();
  // A default time_point means nothing of this kind has gone out yet, so the first line always
  // passes.
  if (throttle->last != std::chrono::steady_clock::time_point{} &&
      now - throttle->last < std::chrono::seconds(1)) {
    ++throttle->suppressed;
    return;
  }
  std::string text = line;
  if (throttle->suppressed > 0) {
    text += " (and " + std::to_string(throttle->suppressed) + " more like it before)";
  }
  throttle->last = now;
  throttle->suppressed = 0;
  LogLine(text);
}
