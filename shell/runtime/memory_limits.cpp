#include "shell/runtime/memory_limits.h"

namespace webshell {
namespace {

// Chosen for the office machines the panel runs on (24 GiB, no GPU, a browser and office
// programs beside it). A panel's web process lives at 150-300 MiB; past a third of its
// limit (~500 MiB) the engine drops caches it can rebuild, past half (~770 MiB) also
// decoded images, JIT code and the like, and at the limit itself the process is ended:
// a page that still grows there leaks, and a fresh page is better than a machine that
// swaps. 1.5 GiB is about 6% of the machine, so even a leaking page never costs the user
// their other work. The engine checks every 30 s (its default), which costs no idle CPU
// worth measuring.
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

// The script engine collects garbage when the page has allocated enough script memory since
// the last collection, or earlier when a timer fires whose delay shrinks with the amount
// allocated: by default it allows the collector 0.25% (young objects) and 0.03% (all
// objects) of one core per MiB allocated. Memory that script objects hold outside the
// script heap is not counted. A panel that shows a clock with `toLocaleTimeString()` makes
// one ICU date formatter (about 60 KiB outside the heap, one small object inside) a second;
// its page allocates so little else that no collection comes, and the web process grows by
// some 240 MiB an hour until the engine collects at its memory limit (bench/idle.sh; the
// same in MiniBrowser). The memory pressure policies above do not help in time: releasing
// caches frees none of it, and the collection they ask for waits for the same timer. 0.3 per
// MiB lets the timer fire once some 170 KiB were allocated; the collector's share of time
// stays under the engine's cap (5%). Lower values left the growth in phases (0.1 for all
// objects) or whole (0.03).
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
