// Which downloaded files the window offers to open: a toolkit-free rule by content type.
#pragma once

#include <string>

namespace webshell {

// Whether a file of `content_type` may be opened from the window: documents (PDF, office
// files, text, pictures) may; programs, scripts, installers and desktop entries never.
bool opens_as_document(const std::string& content_type);

}  // namespace webshell
