// What the main window loads: the panel's remote page, or the embedded placeholder page.
#pragma once

#include <string_view>

#include "shell/core/page_location.h"
#include "shell/core/result.h"

namespace korvi::app {

// An address whose first four bytes are exactly "http" is parsed as an absolute URL and
// becomes the remote page; a parse failure carries the parser's error name. Any other
// address gives the local page "index.html".
webshell::Result<webshell::PageLocation> choose_page_location(std::string_view panel_address);

}  // namespace korvi::app
