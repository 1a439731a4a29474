// QVX11Server's log: one line at a time on standard error, which the launcher sends to
// LastX11.log.
#ifndef QUILLON_X11_SERVER_SERVER_LOG_H_
#define QUILLON_X11_SERVER_SERVER_LOG_H_

#include <chrono>
#include <string>

// The head of every line this program logs.
inline constexpr char kLogHead[] = "QVX11Server: ";

// Writes "QVX11Server: " + line and a line feed to standard error in one write.
void LogLine(const std::string& line);

// Lines of one kind that may come in floods (refused connections): at most one a second.
struct LogThrottle {
  std::chrono::steady_clock::time_point last{};
  long suppressed = 0;
};

// Logs line unless another of the same throttle went out less than a second ago; the next line
// that goes out tells how many were left out meanwhile.
void LogThrottled(LogThrottle* throttle, const std::string& line);

#endif  // QUILLON_X11_SERVER_SERVER_LOG_H_
