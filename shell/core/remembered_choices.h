// Choices a user made that outlive the process (permission answers, zoom levels): one small
// JSON object per file in the application's data directory, read once and written whole,
// atomically, after every change, so that a crash leaves either the old file or the new.
#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace webshell {

class RememberedChoices {
 public:
  // The store for `path`, shared while anyone holds it (main thread only): windows that
  // share a file see each other's changes, and the file is read again once nobody did. A
  // missing file is an empty store; an unreadable one is too, with a warning, and is
  // replaced by the next change.
  static std::shared_ptr<RememberedChoices> open(const std::string& path);

  std::optional<nlohmann::json> get(const std::string& key) const;
  void set(const std::string& key, nlohmann::json value);
  // Forgets every choice whose key `matches`; true when any was there.
  bool forget(const std::function<bool(const std::string& key)>& matches);
  const nlohmann::json& all() const { return choices_; }

  explicit RememberedChoices(std::string path);

 private:
  void save() const;

  std::string path_;
  nlohmann::json choices_ = nlohmann::json::object();
};

}  // namespace webshell
