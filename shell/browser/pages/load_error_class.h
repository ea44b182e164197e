// What kind of failure a top-level load met, from the engine's error: the rule behind which
// page the window shows, whether it tries again, and what the log says. No toolkit in it.
#pragma once

#include <glib.h>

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

}  // namespace webshell
