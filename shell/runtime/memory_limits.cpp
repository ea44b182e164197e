#include "shell/runtime/memory_limits.h"

namespace webshell {
namespace {

// Chosen for the office machines the panel runs on: far above what a panel's web process
// needs, far below what would make the machine swap. Past a third of the limit the engine
// drops caches it can rebuild, past half also decoded images and JIT code; at the limit the
// page is ended and loaded again, since a page that still grows there leaks.
// docs/performance.md ("Memory over a working day") has the figures.
constexpr guint kWebProcessLimitMiB = 1536;
constexpr double kConservative = 0.33;
constexpr double kStrict = 0.5;
constexpr double kEndAt = 1.0;

// The network process holds the HTTP cache in memory and the cookie store; it only
// releases memory, never ends: ending it would fail the loads in progress of every window.
constexpr guint kNetworkProcessLimitMiB = 1024;

WebKitMemoryPressureSettings* settings_of(guint limit_mib, double kill_threshold) {
  WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(settings, limit_mib);
  webkit_memory_pressure_settings_set_conservative_threshold(settings, kConservative);
  webkit_memory_pressure_settings_set_strict_threshold(settings, kStrict);
  webkit_memory_pressure_settings_set_kill_threshold(settings, kill_threshold);
  return settings;
}

// The script collector also runs from a timer whose delay shrinks with the memory allocated
// since the last collection, but it does not count memory that script objects hold outside
// its heap. A page that allocates little else (a clock's date formatter each second) then
// grows until the engine's memory limit. A larger share per MiB makes the timer fire after a
// little allocation; the values tried and the growth each left are in docs/performance.md.
constexpr const char* kYoungTimerShare = "0.3";
constexpr const char* kFullTimerShare = "0.3";

}  // namespace

void apply_collector_pacing() {
  g_setenv("JSC_percentCPUPerMBForEdenTimer", kYoungTimerShare, FALSE);
  g_setenv("JSC_percentCPUPerMBForFullTimer", kFullTimerShare, FALSE);
}

void apply_network_memory_limits() {
  g_autoptr(WebKitMemoryPressureSettings) settings = settings_of(kNetworkProcessLimitMiB, 0);
  webkit_website_data_manager_set_memory_pressure_settings(settings);
}

WebKitMemoryPressureSettings* new_web_process_memory_limits() { return settings_of(kWebProcessLimitMiB, kEndAt); }

}  // namespace webshell
