/*
 * Sets up the WebKit context with its per-user storage and answers requests for the embedded
 * assets. create_web_context registers serve_asset as the scheme's handler and hands it the
 * runtime as a plain pointer, so the runtime must outlive every request made through the context.
 * A request passes the host check, then the asset table, and ends in respond, whether it succeeded
 * or not.
 */
#include "shell/asset_scheme.h"

#include <glib/gstdio.h>

#include <string>

#include "shell/application.h"
#include "shell/browser_behaviours.h"
#include "shell/engine_settings.h"
#include "shell/runtime_impl.h"

namespace webshell {
namespace {

// Finishes the request with a complete in-memory body. Without a csp value the policy header is
// left out, as the 404 answers do.
void respond(WebKitURISchemeRequest* request, int status, const char* reason, const std::string& type,
             const std::string& body, const std::optional<std::string>& csp) {
  // g_bytes_new copies the body, so the caller's string may go away while the engine is still
  // reading. The stream takes its own reference, which is why ours is dropped right after.
  GBytes* bytes = g_bytes_new(body.data(), body.size());
  GObjectPtr<GInputStream> stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes));
  g_bytes_unref(bytes);
  GObjectPtr<WebKitURISchemeResponse> response =
      GObjectPtr<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(body.size())));
  webkit_uri_scheme_response_set_status(response.get(), status, reason);
  webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  soup_message_headers_append(headers, "Content-Length", std::to_string(body.size()).c_str());
  if (csp) soup_message_headers_append(headers, "Content-Security-Policy", csp->c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// Serves app://localhost/<path> from the embedded table. The request body is never read.
void serve_asset(WebKitURISchemeRequest* request, gpointer data) {
  const auto* runtime = static_cast<const RuntimeImpl*>(data);
  const Context& context = runtime->context();
  g_autoptr(GUri) uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_NONE, nullptr);
  // An address that does not parse leaves the host null and gets the same 404 as a foreign host.
  const char* host = uri ? g_uri_get_host(uri) : nullptr;
  if (!host || g_ascii_strcasecmp(host, "localhost") != 0) {
    respond(request, 404, "Not Found", "text/plain", "not found", std::nullopt);
    return;
  }
  // GUri hands over the path percent-decoded and without the query, so "/a%20b.js?v=1" is looked
  // up as "/a b.js". An empty path is allowed; the table reads it as the root.
  Result<ServedAsset> asset = context.assets.load(g_uri_get_path(uri));
  // An asset that fails to decompress ends here too, and the page sees a plain 404 without the
  // error text.
  if (!asset) {
    respond(request, 404, "Not Found", "text/plain", "not found", std::nullopt);
    return;
  }
  respond(request, 200, "OK", asset.value().content_type, asset.value().bytes,
          context.security.content_security_policy);
}

}  // namespace

Result<GObjectPtr<WebKitWebContext>> create_web_context(RuntimeImpl& runtime) {
  apply_process_settings();
  const std::string& id = runtime.context().identity.identifier;
  // Cookies, local storage and cache live per user under directories named after the
  // application, so a login survives a restart.
  g_autofree gchar* data_dir = g_build_filename(g_get_user_data_dir(), id.c_str(), nullptr);
  g_autofree gchar* cache_dir = g_build_filename(g_get_user_cache_dir(), id.c_str(), nullptr);
  // Owner-only, since the cookie database is kept inside. A directory that already exists keeps
  // its mode.
  g_mkdir_with_parents(data_dir, 0700);
  GObjectPtr<WebKitWebsiteDataManager> data = GObjectPtr<WebKitWebsiteDataManager>::adopt(
      webkit_website_data_manager_new("base-data-directory", data_dir, "base-cache-directory", cache_dir, nullptr));
  GObjectPtr<WebKitWebContext> context =
      GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(data.get()));
  g_autofree gchar* cookies = g_build_filename(data_dir, "cookies.sqlite", nullptr);
  // WebKit keeps cookies in memory only unless a storage file is set.
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data.get()), cookies,
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);

  webkit_web_context_register_uri_scheme(context.get(), kAssetScheme, serve_asset, &runtime, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context.get());
  // A secure scheme is not treated as mixed content when an https page loads from it.
  webkit_security_manager_register_uri_scheme_as_secure(security, kAssetScheme);
  install_context_behaviours(context.get());
  return context;
}

}  // namespace webshell
