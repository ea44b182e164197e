#include "shell/core/remembered_choices.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <map>
#include <memory>

namespace webshell {

std::shared_ptr<RememberedChoices> RememberedChoices::open(const std::string& path) {
  static std::map<std::string, std::weak_ptr<RememberedChoices>> stores;
  std::shared_ptr<RememberedChoices> store = stores[path].lock();
  if (!store) {
    store = std::make_shared<RememberedChoices>(path);
    stores[path] = store;
  }
  return store;
}

RememberedChoices::RememberedChoices(std::string path) : path_(std::move(path)) {
  g_autofree gchar* contents = nullptr;
  gsize size = 0;
  g_autoptr(GError) error = nullptr;
  if (!g_file_get_contents(path_.c_str(), &contents, &size, &error)) {
    if (!g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT))
      g_warning("cannot read remembered choices: %s", error->message);
    return;
  }
  nlohmann::json parsed = nlohmann::json::parse(contents, contents + size, nullptr, false);
  if (!parsed.is_object()) {
    g_warning("ignoring a damaged file of remembered choices");
    return;
  }
  choices_ = std::move(parsed);
}

std::optional<nlohmann::json> RememberedChoices::get(const std::string& key) const {
  auto it = choices_.find(key);
  if (it == choices_.end()) return std::nullopt;
  return *it;
}

void RememberedChoices::set(const std::string& key, nlohmann::json value) {
  choices_[key] = std::move(value);
  save();
}

bool RememberedChoices::forget(const std::function<bool(const std::string&)>& matches) {
  bool any = false;
  for (auto it = choices_.begin(); it != choices_.end();) {
    if (matches(it.key())) {
      it = choices_.erase(it);
      any = true;
    } else {
      ++it;
    }
  }
  if (any) save();
  return any;
}

void RememberedChoices::save() const {
  g_autofree gchar* folder = g_path_get_dirname(path_.c_str());
  g_mkdir_with_parents(folder, 0700);
  const std::string text = choices_.dump(1, ' ', false, nlohmann::json::error_handler_t::replace);
  g_autoptr(GError) error = nullptr;
  // A temporary file beside the target, synced and renamed over it.
  if (!g_file_set_contents_full(path_.c_str(), text.data(), gssize(text.size()), G_FILE_SET_CONTENTS_CONSISTENT, 0600,
                                &error))
    g_warning("cannot save remembered choices: %s", error->message);
}

}  // namespace webshell
