// The window icon in the sizes the desktop shows it at: decoded with GdkPixbuf from the PNG
// renditions embedded in the program, and scaled from the next larger one where there is no
// rendition of that size.
#pragma once

#include <vector>

#include "shell/runtime/context.h"

namespace korvi::config {

// The sizes, in pixels a side, smallest first.
inline constexpr int kWindowIconSizes[] = {16, 24, 32, 48, 64, 128, 256};

// The 32 x 32 icon, the one every window manager takes when it takes one.
inline constexpr int kDefaultWindowIconSize = 32;

// One image per size of kWindowIconSizes, in that order: straight-alpha RGBA, row by row.
// A rendition that does not decode is a programming error: reported, and the process aborts.
std::vector<webshell::RgbaImage> window_icons();

}  // namespace korvi::config
