/*
 * Sorts the engine's load errors: whether one deserves an error page at all, which kind of problem
 * it is, and what the log calls it. The functions keep no state and only read the GError.
 */
#include "shell/browser/pages/load_error_class.h"

#include <gio/gio.h>

#include <string_view>

namespace webshell {
namespace {

// The engine's errors by domain name and code, as its headers define them
// (WEBKIT_NETWORK_ERROR_CANCELLED, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE,
// WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD), so that the rule needs no toolkit.
struct EngineError {
  std::string_view domain;
  int code;
};
constexpr EngineError kNotFailures[] = {
    {"WebKitNetworkError", 302},
    {"WebKitPolicyError", 102},
    {"WebKitPluginError", 204},
};

}  // namespace

// Null counts as no failure here, whereas classify_load_error() gives `other` for it.
bool shows_error_page(const GError* error) {
  if (!error) return false;
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return false;
  // Domain and code must both match, because codes are unique only within a domain: 102 from any
  // other domain still shows the page.
  for (const EngineError& quiet : kNotFailures)
    if (error->code == quiet.code && g_quark_to_string(error->domain) == quiet.domain) return false;
  return true;
}

const char* load_problem_name(LoadProblem problem) {
  switch (problem) {
    case LoadProblem::offline:
      return "offline";
    case LoadProblem::host_not_found:
      return "host not found";
    case LoadProblem::connection_refused:
      return "connection refused";
    case LoadProblem::timed_out:
      return "timed out";
    case LoadProblem::certificate:
      return "certificate refused";
    case LoadProblem::other:
      return "other";
    case LoadProblem::web_process_gone:
      return "page process gone";
  }
  return "other";
}

LoadProblem classify_load_error(const GError* error, bool network_available) {
  // Comes first, so that without a network even a refused connection or a TLS error counts as
  // offline.
  if (!network_available) return LoadProblem::offline;
  if (!error) return LoadProblem::other;
  if (error->domain == G_TLS_ERROR) return LoadProblem::certificate;
  if (error->domain == G_RESOLVER_ERROR) return LoadProblem::host_not_found;
  if (error->domain == G_IO_ERROR) {
    switch (error->code) {
      case G_IO_ERROR_CONNECTION_REFUSED:
        return LoadProblem::connection_refused;
      case G_IO_ERROR_TIMED_OUT:
        return LoadProblem::timed_out;
      case G_IO_ERROR_NETWORK_UNREACHABLE:
      case G_IO_ERROR_HOST_UNREACHABLE:
        // An unreachable host counts as offline even while a network is reported, so
        // retries_on_timer() is false for it and retries_when_online() true.
        return LoadProblem::offline;
      default:
        break;
    }
  }
  return LoadProblem::other;
}

}  // namespace webshell
