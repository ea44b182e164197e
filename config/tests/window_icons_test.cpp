// The window icon comes in every size of the list, decoded from the embedded renditions.
#include "config/window_icons.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "config/app_context.h"

namespace korvi::config {
namespace {

std::uint8_t alpha_at(const webshell::RgbaImage& image, int x, int y) {
  return image.pixels[(std::size_t(y) * image.width + x) * 4 + 3];
}

TEST(WindowIcons, EverySizeIsSquareRgbaWithATransparentBackground) {
  const std::vector<webshell::RgbaImage> icons = window_icons();
  ASSERT_EQ(icons.size(), std::size(kWindowIconSizes));
  for (std::size_t i = 0; i < icons.size(); ++i) {
    const webshell::RgbaImage& icon = icons[i];
    const int side = kWindowIconSizes[i];
    EXPECT_EQ(icon.width, side);
    EXPECT_EQ(icon.height, side);
    ASSERT_EQ(icon.pixels.size(), std::size_t(side) * side * 4) << side;
    EXPECT_EQ(alpha_at(icon, 0, 0), 0) << side;
    EXPECT_EQ(alpha_at(icon, side - 1, side - 1), 0) << side;
    EXPECT_GT(alpha_at(icon, side / 2, side / 2), 0) << side << ": the picture is there";
  }
}

TEST(WindowIcons, TheContextCarriesTheDefaultIconAndTheOtherSizes) {
  const webshell::Context context = build_app_context({"app.korvi.io", "korvi.io", {}});
  ASSERT_TRUE(context.default_window_icon.has_value());
  EXPECT_EQ(context.default_window_icon->width, kDefaultWindowIconSize);
  std::vector<int> others;
  for (const webshell::RgbaImage& icon : context.other_window_icons) others.push_back(icon.width);
  EXPECT_EQ(others, (std::vector<int>{16, 24, 48, 64, 128, 256}));
}

}  // namespace
}  // namespace korvi::config
