// The screen of the hidden and boxed modes: "WxHxD" (width, height, depth in bits).
#ifndef QUILLON_X11_SERVER_SCREEN_SETTING_H_
#define QUILLON_X11_SERVER_SCREEN_SETTING_H_

#include <optional>
#include <string>

#include "bundle/x11_settings.h"

// A screen size and depth.
struct ScreenSize {
  int width = 1920;
  int height = 1080;
  int depth = 24;
};

// Returns the screen text names: "WxHxD" with width and height from 64 to 16384 and a depth of
// 8, 15, 16, 24, 30 or 32, or "WxH" (depth 24); nothing for any other text.
std::optional<ScreenSize> ParseScreen(const std::string& text);

// Returns "WxHxD", as Xvfb's -screen takes it.
std::string ScreenWithDepth(const ScreenSize& screen);

// Returns "WxH", as Xephyr's -screen takes it.
std::string ScreenWithoutDepth(const ScreenSize& screen);

#endif  // QUILLON_X11_SERVER_SCREEN_SETTING_H_
