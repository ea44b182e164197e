/*
 * Steps to the neighbouring entry of a fixed ascending table and stays on its first or last entry
 * when there is none further.
 */
#include "shell/browser/window/zoom_steps.h"

#include <iterator>

namespace webshell {
namespace {

constexpr double kZoomLevels[] = {0.3, 0.5, 0.67, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0};
// A current level of 1.0999999 counts as 1.1, so stepping up gives 1.25, not 1.1 again.
constexpr double kZoomSlack = 0.001;

}  // namespace

double next_zoom_level(double current, int direction) {
  if (direction > 0) {
    for (double level : kZoomLevels)
      if (level > current + kZoomSlack) return level;
    return kZoomLevels[std::size(kZoomLevels) - 1];
  }
  for (auto it = std::rbegin(kZoomLevels); it != std::rend(kZoomLevels); ++it)
    if (*it < current - kZoomSlack) return *it;
  return kZoomLevels[0];
}

}  // namespace webshell
