// The shell's own page for a top-level load that failed before any server answered: what
// went wrong, in each of the application's languages, with a way to try again.
#pragma once

#include <gio/gio.h>

#include <string>

#include "shell/core/ui_texts.h"

namespace webshell {

// web_process_gone: the engine's page process ended (crash, memory limit, terminated); its
// page is rendered by crash_page.h.
enum class LoadProblem { offline, host_not_found, connection_refused, timed_out, certificate, other, web_process_gone };

// False for loads that did not really fail: cancelled ones, and those turned into a
// download or stopped by a policy decision. The engine handles those itself.
bool shows_error_page(const GError* error);

LoadProblem classify_load_error(const GError* error, bool network_available);

// A short name of the problem for the log ("connection refused").
const char* load_problem_name(LoadProblem problem);

// Network problems can go away by themselves; a refused certificate cannot.
inline bool retries_when_online(LoadProblem problem) {
  return problem != LoadProblem::certificate && problem != LoadProblem::web_process_gone;
}

// A server that refused or did not answer is tried again on a timer: it may be restarting.
inline bool retries_on_timer(LoadProblem problem) {
  return problem == LoadProblem::connection_refused || problem == LoadProblem::timed_out;
}

struct FailedLoad {
  LoadProblem problem = LoadProblem::other;
  std::string uri;                       // what the view tried to load
  std::string detail;                    // the engine's own description, shown small
  GTlsCertificateFlags certificate_errors = GTlsCertificateFlags(0);  // for certificate problems
  unsigned retry_in_seconds = 0;         // the page counts down to an automatic retry; 0: none
};

// The whole HTML document, in each language of `texts`. Every text taken from the failure
// is escaped.
std::string render_error_page(const FailedLoad& failure, const UiTexts& texts);

// Another of the shell's own pages in the error page's frame, in each language of `texts`.
// The texts are msgids; `retry_label`, when set, adds a button that loads `uri` again.
struct OwnPage {
  const char* title = nullptr;
  const char* reason = nullptr;
  const char* hint = nullptr;
  const char* retry_label = nullptr;
};
std::string render_own_page(const OwnPage& page, const std::string& uri, const UiTexts& texts);

}  // namespace webshell
