/*
 * Applies engine settings from environment variables, read on each call. An unset variable leaves
 * the setting as it was.
 */
#include "shell/engine_settings.h"
#include <cstdlib>
#include <cstring>
namespace webshell {
static const char* exp(const char* n) { return std::getenv(n); }
void apply_context_settings(WebKitWebContext* context) {
  // atoi turns text without a leading number into 0, which is then cast to the enum.
  if (const char* m = exp("KX_CACHE")) webkit_web_context_set_cache_model(context, (WebKitCacheModel)atoi(m));
}
void apply_view_settings(WebKitSettings* settings) {
  if (const char* p = exp("KX_HWA")) webkit_settings_set_hardware_acceleration_policy(settings, (WebKitHardwareAccelerationPolicy)atoi(p));
  g_message("hwa policy %d", webkit_settings_get_hardware_acceleration_policy(settings));
}
}
