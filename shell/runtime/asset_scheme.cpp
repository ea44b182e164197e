/*
 * Answers requests on the embedded-asset scheme from the application's asset table.
 * register_asset_scheme() hands serve_asset() to the web context together with a pointer to the
 * Context; each request then arrives in serve_asset(), which checks the host, loads the path and
 * lets respond() build the reply. A failed parse, another host and a failed load give the same
 * 404.
 */
#include "shell/runtime/asset_scheme.h"

#include <optional>
#include <string>

#include "shell/core/asset_origin.h"
#include "shell/core/gobject_ptr.h"
#include "shell/core/url.h"

namespace webshell {
namespace {

void respond(WebKitURISchemeRequest* request, int status, const char* reason, const std::string& type,
             const std::string& body, const std::optional<std::string>& csp) {
  // g_bytes_new() copies the body, so the stream does not depend on the caller's string, which may
  // be gone before the engine has read it all. The stream keeps its own reference to the bytes.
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
  const Context& context = *static_cast<const Context*>(data);
  const Result<UrlParts> uri = parse_url(webkit_uri_scheme_request_get_uri(request));
  if (!uri || uri.value().host != kAssetHost) {
    respond(request, 404, "Not Found", "text/plain", "not found", std::nullopt);
    return;
  }
  Result<ServedAsset> asset = context.assets.load(uri.value().path);
  if (!asset) {
    respond(request, 404, "Not Found", "text/plain", "not found", std::nullopt);
    return;
  }
  // Only this reply carries the policy, and only when one is set; the 404 replies pass none.
  respond(request, 200, "OK", asset.value().content_type, asset.value().bytes,
          context.security.content_security_policy);
}

}  // namespace

void register_asset_scheme(WebKitWebContext* web_context, const Context& context) {
  // The engine keeps this raw pointer and gets no destroy function, so ownership stays with the
  // caller. The const_cast only fits the gpointer parameter; serve_asset() reads the object as
  // const again.
  webkit_web_context_register_uri_scheme(web_context, kAssetScheme, serve_asset, const_cast<Context*>(&context),
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kAssetScheme);
}

}  // namespace webshell
