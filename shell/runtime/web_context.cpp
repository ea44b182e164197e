#include "shell/runtime/web_context.h"

#include <glib/gstdio.h>
#include <unistd.h>

#include "shell/browser/browser_behaviours.h"
#include "shell/runtime/asset_scheme.h"
#include "shell/runtime/engine_settings.h"
#include "shell/runtime/instance_lock.h"
#include "shell/runtime/memory_limits.h"
#include "shell/runtime/spell_checking.h"

#include <string>

namespace webshell {

Result<GObjectPtr<WebKitWebContext>> create_web_context(const Context& context, const UiTexts& texts) {
  const std::string& id = context.identity.identifier;
  // Cookies, local storage and cache live per user under directories named after the
  // application, so a login survives a restart.
  g_autofree gchar* data_dir = g_build_filename(g_get_user_data_dir(), id.c_str(), nullptr);
  g_autofree gchar* cache_dir = g_build_filename(g_get_user_cache_dir(), id.c_str(), nullptr);
  g_mkdir_with_parents(data_dir, 0700);
  // Every start is independent, but only one running instance may use the directories: a
  // second one at the same time gets website data of its own that lives in memory and ends
  // with it, so neither can damage or lose what the first one stores.
  const int lock = take_instance_lock(data_dir);
  apply_network_memory_limits();
  GObjectPtr<WebKitWebsiteDataManager> data;
  if (lock >= 0) {
    data = GObjectPtr<WebKitWebsiteDataManager>::adopt(
        webkit_website_data_manager_new("base-data-directory", data_dir, "base-cache-directory", cache_dir, nullptr));
  } else {
    g_message("another instance is using the website data; this one keeps its website data in memory only");
    data = GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new_ephemeral());
  }
  g_autoptr(WebKitMemoryPressureSettings) memory = new_web_process_memory_limits();
  GObjectPtr<WebKitWebContext> web_context = GObjectPtr<WebKitWebContext>::adopt(WEBKIT_WEB_CONTEXT(
      g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data.get(), "memory-pressure-settings", memory, nullptr)));
  if (lock >= 0) {
    g_autofree gchar* cookies = g_build_filename(data_dir, "cookies.sqlite", nullptr);
    webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data.get()), cookies,
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    // The lock is held for as long as the engine context uses the directories.
    g_object_set_data_full(G_OBJECT(web_context.get()), "webshell-instance-lock", GINT_TO_POINTER(lock + 1),
                           [](gpointer fd) { ::close(GPOINTER_TO_INT(fd) - 1); });
  }
  apply_page_languages(web_context.get(), context.localization.page_languages);
  register_asset_scheme(web_context.get(), context);
  install_context_behaviours(web_context.get(), texts);
  enable_spell_checking(web_context.get(), context);
  return web_context;
}

}  // namespace webshell
