// Keeps top-level documents of an opaque origin away from an engine path that aborts the
// window process (see opaque-origin-guard.js).
#pragma once

#include <webkit2/webkit2.h>

namespace webshell {

void guard_opaque_origin_documents(WebKitWebView* view);

}  // namespace webshell
