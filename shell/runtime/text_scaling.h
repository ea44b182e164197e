// Page text follows the desktop's text scaling (GDK_DPI_SCALE, the desktop's text-scaling
// factor as Xft.dpi), at start and whenever it changes: the engine's default font sizes are
// those of a 96 dpi screen, multiplied by the screen's resolution over 96. It works under the
// page's own zoom (remembered per site), so both apply. Text a page sizes in pixels stays as
// the page sets it, as in a browser.
#pragma once

#include <webkit2/webkit2.h>

namespace webshell {

// The factor the desktop scales text by: 1.0 at 96 dpi or when the screen names none.
double desktop_text_scale();

// Applies the scale to `settings` now and again each time the screen's resolution changes,
// for as long as `settings` lives.
void follow_desktop_text_scaling(WebKitSettings* settings);

}  // namespace webshell
