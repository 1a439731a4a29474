/*
 * Reads the wait bound from the variable named by kWaitBoundVariable, falling back to 30 seconds,
 * and turns second counts into steady-clock deadlines.
 */
#include "platform/wait_bound.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

double WaitBoundSeconds() {
  const double kDefaultSeconds = 30;
  const char* text = std::getenv(kWaitBoundVariable);
  if (text == nullptr || *text == '\0') return kDefaultSeconds;
  char* end = nullptr;
  double seconds = std::strtod(text, &end);
  // Only a whole positive number counts; anything else falls back to the default.
  if (*end != '\0' || !std::isfinite(seconds) || seconds <= 0) return kDefaultSeconds;
  return seconds;
}

// Capped at 3 seconds: a bound of 10 gives 3, and a bound of 1.5 gives 1.5.
double ShortWaitSeconds() { return std::min(3.0, WaitBoundSeconds()); }

std::chrono::steady_clock::time_point DeadlineAfter(double seconds) {
  using Clock = std::chrono::steady_clock;
  return Clock::now() +
         std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}
