/*
 * Parses and prints the X11 mode setting and checks screen text. ParseX11Mode maps the accepted
 * words, with xephyr and xvfb as aliases, to modes, and X11ModeText gives the plain word back, so
 * an alias reads back as boxed or hidden.
 */
#include "bundle/x11_settings.h"

#include <vector>

namespace {

// Returns the number text holds when it is a plain decimal from 1 to 32767; 0 otherwise.
int SmallNumber(const std::string& text) {
  // At most five digits keep value * 10 within int before the 32767 check; a leading zero gives 0,
  // so "0800" is refused.
  if (text.empty() || text.size() > 5 || text[0] == '0') return 0;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
  }
  return value <= 32767 ? value : 0;
}

std::vector<std::string> SplitAtX(const std::string& text) {
  // Starts with one empty part, so "1920x1080x24" gives "1920", "1080", "24", while "" gives one
  // empty part and "x" two.
  std::vector<std::string> parts(1);
  for (char c : text) {
    if (c == 'x') {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}

}  // namespace

X11ModeSetting ParseX11Mode(const std::string& text) {
  if (text.empty() || text == "auto") return {X11Mode::kAuto, ""};
  if (text == "desktop") return {X11Mode::kDesktop, ""};
  if (text == "boxed" || text == "xephyr") return {X11Mode::kBoxed, ""};
  if (text == "hidden" || text == "xvfb") return {X11Mode::kHidden, ""};
  // Any absolute path names a server program and is kept as given.
  if (text[0] == '/') return {X11Mode::kServerPath, text};
  return {X11Mode::kUnknown, ""};
}

std::string X11ModeText(const X11ModeSetting& setting) {
  switch (setting.mode) {
    case X11Mode::kAuto: return "auto";
    case X11Mode::kDesktop: return "desktop";
    case X11Mode::kBoxed: return "boxed";
    case X11Mode::kHidden: return "hidden";
    case X11Mode::kServerPath: return setting.serverPath;
    case X11Mode::kUnknown: break;
  }
  return "";
}

bool IsX11Screen(const std::string& text) {
  const std::vector<std::string> parts = SplitAtX(text);
  if (parts.size() != 3) return false;
  const int depth = SmallNumber(parts[2]);
  return SmallNumber(parts[0]) > 0 && SmallNumber(parts[1]) > 0 &&
         (depth == 8 || depth == 16 || depth == 24 || depth == 30);
}
