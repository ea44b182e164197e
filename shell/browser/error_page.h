// The shell's own page for a top-level load that failed before any server answered: what
// went wrong, in Persian and in English, with a way to try again.
#pragma once

#include <gio/gio.h>

#include <map>
#include <string>
#include <string_view>

namespace webshell {

// web_process_gone: the engine's page process ended (crash, memory limit, terminated); its
// page is rendered by crash_page.h.
enum class LoadProblem { offline, host_not_found, connection_refused, timed_out, certificate, other, web_process_gone };

// False for loads that did not really fail: cancelled ones, and those turned into a
// download or stopped by a policy decision. The engine handles those itself.
bool shows_error_page(const GError* error);

LoadProblem classify_load_error(const GError* error, bool network_available);

// Network problems can go away by themselves; a refused certificate cannot.
inline bool retries_when_online(LoadProblem problem) {
  return problem != LoadProblem::certificate && problem != LoadProblem::web_process_gone;
}

struct FailedLoad {
  LoadProblem problem = LoadProblem::other;
  std::string uri;                       // what the view tried to load
  std::string detail;                    // the engine's own description, shown small
  GTlsCertificateFlags certificate_errors = GTlsCertificateFlags(0);  // for certificate problems
};

// The whole HTML document. Every text taken from the failure is escaped.
std::string render_error_page(const FailedLoad& failure);

// The error page's document with `values` in its slots (title_fa, title_en, reason_fa,
// reason_en, hint_fa, hint_en, address, detail, retry); values are HTML already.
std::string fill_error_template(const std::map<std::string, std::string>& values);
std::string escape_html(std::string_view text);
// A retry link to `uri`, or nothing for addresses a plain link cannot load.
std::string retry_button(const std::string& uri, const char* label_fa, const char* label_en);

}  // namespace webshell
