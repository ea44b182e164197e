#include "shell/browser/prompts/opaque_origin_guard.h"

#include <string>

#include "shell/browser/browser_resources.h"

namespace webshell {

void guard_opaque_origin_documents(WebKitWebView* view) {
  static const std::string source = browser_resource_text("opaque-origin-guard.js");
  // In the page's own world and ahead of its scripts: the page calls the function it sees there.
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), script);
  webkit_user_script_unref(script);
}

}  // namespace webshell
