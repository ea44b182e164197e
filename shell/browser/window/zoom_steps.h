// The zoom levels the keys step through, a toolkit-free rule.
#pragma once

namespace webshell {

// The next zoom step up (direction > 0) or down from `current`, within 30 % to 300 %.
double next_zoom_level(double current, int direction);

}  // namespace webshell
