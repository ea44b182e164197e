#include "shell/runtime/web_context.h"

#include <glib/gstdio.h>
#include <unistd.h>

#include "shell/browser/browser_behaviours.h"
#include "shell/runtime/asset_scheme.h"
#include "shell/runtime/engine_settings.h"
#include "shell/runtime/instance_lock.h"
#include "shell/runtime/memory_limits.h"
#include "shell/runtime/spell_checking.h"

#include <memory>
#include <string>

namespace webshell {
namespace {

constexpr const char* kDataDirectoryKey = "webshell-data-directory";

// The directory's state, and the lock for as long as the engine context uses the directories.
struct HeldDataDirectory {
  DataDirectory directory;
  int lock = -1;

  HeldDataDirectory() = default;
  HeldDataDirectory(const HeldDataDirectory&) = delete;
  HeldDataDirectory& operator=(const HeldDataDirectory&) = delete;
  ~HeldDataDirectory() {
    if (lock >= 0) ::close(lock);
  }
};

// Every start is independent, but only one running instance may use the directories: a
// second one at the same time gets website data of its own that lives in memory and ends
// with it, so neither can damage or lose what the first one stores. A directory that cannot
// be written gives the same, and says so, with what and why.
std::unique_ptr<HeldDataDirectory> claim_data_directory(const std::string& data_dir) {
  auto held = std::make_unique<HeldDataDirectory>();
  held->directory.path = data_dir;
  InstanceLock lock = take_instance_lock(data_dir);
  switch (lock.state) {
    case InstanceLock::State::taken:
      held->lock = lock.fd;
      held->directory.owned = true;
      break;
    case InstanceLock::State::held:
      g_message("another instance is using the website data; this one keeps its website data in memory only");
      break;
    case InstanceLock::State::unwritable:
      held->directory.problem = lock.path + ": " + lock.reason;
      g_warning("cannot write the data directory %s (%s: %s); website data, logins and remembered choices are "
                "kept in memory only until the directory is writable again",
                data_dir.c_str(), lock.path.c_str(), lock.reason.c_str());
      break;
  }
  return held;
}

}  // namespace

Result<GObjectPtr<WebKitWebContext>> create_web_context(const Context& context, const UiTexts& texts) {
  const std::string& id = context.identity.identifier;
  // Cookies, local storage and cache live per user under directories named after the
  // application, so a login survives a restart.
  g_autofree gchar* data_dir = g_build_filename(g_get_user_data_dir(), id.c_str(), nullptr);
  g_autofree gchar* cache_dir = g_build_filename(g_get_user_cache_dir(), id.c_str(), nullptr);
  std::unique_ptr<HeldDataDirectory> directory = claim_data_directory(data_dir);
  const bool owned = directory->directory.owned;
  apply_network_memory_limits();
  GObjectPtr<WebKitWebsiteDataManager> data;
  if (owned) {
    data = GObjectPtr<WebKitWebsiteDataManager>::adopt(
        webkit_website_data_manager_new("base-data-directory", data_dir, "base-cache-directory", cache_dir, nullptr));
  } else {
    data = GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new_ephemeral());
  }
  g_autoptr(WebKitMemoryPressureSettings) memory = new_web_process_memory_limits();
  GObjectPtr<WebKitWebContext> web_context = GObjectPtr<WebKitWebContext>::adopt(WEBKIT_WEB_CONTEXT(
      g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data.get(), "memory-pressure-settings", memory, nullptr)));
  if (owned) {
    g_autofree gchar* cookies = g_build_filename(data_dir, "cookies.sqlite", nullptr);
    webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data.get()), cookies,
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  }
  apply_page_languages(web_context.get(), context.localization.page_languages);
  g_object_set_data_full(G_OBJECT(web_context.get()), kDataDirectoryKey, directory.release(),
                         [](gpointer held) { delete static_cast<HeldDataDirectory*>(held); });
  register_asset_scheme(web_context.get(), context);
  install_context_behaviours(web_context.get(), texts);
  enable_spell_checking(web_context.get(), context);
  return web_context;
}

const DataDirectory* data_directory_of(WebKitWebContext* web_context) {
  auto* held = static_cast<HeldDataDirectory*>(g_object_get_data(G_OBJECT(web_context), kDataDirectoryKey));
  return held ? &held->directory : nullptr;
}

}  // namespace webshell
