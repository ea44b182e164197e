/*
 * Lets WebKit parse an address and returns its origin as text, or an empty string when any step
 * yields nothing.
 */
#include "shell/browser/engine_origin.h"

#include <webkit2/webkit2.h>

namespace webshell {

std::string engine_origin_of(const char* uri) {
  if (!uri) return {};
  WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri(uri);
  if (!origin) return {};
  g_autofree gchar* text = webkit_security_origin_to_string(origin);
  webkit_security_origin_unref(origin);
  return text ? text : "";
}

}  // namespace webshell
