// Choices a user made that outlive the process (permission answers, zoom levels): one small
// JSON object per file in the application's data directory, written whole, atomically
// (a temporary file renamed over it), after every change, so that a crash leaves either the
// old file or the new.
//
// The file is read as untrusted input: only a regular file is read (a FIFO, device or link
// is ignored and replaced by the next save), at most kMaxFileBytes of it, nested at most
// kMaxDepth deep; a file that is not such an object is set aside beside it
// ("<name>.broken-<UTC time>") and the store starts empty. Only the entries the store's
// owner accepts are taken.
//
// Only the instance that owns the data directory writes: it reads the file again before each
// write, so a change made meanwhile by anyone else is kept. Any other instance reads the file
// once and keeps its changes in memory.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace webshell {

// Which entries of a file a store takes; the others are dropped (and gone from the next save).
using ChoiceFilter = std::function<bool(const std::string& key, const nlohmann::json& value)>;

// Where a store's choices live, and whether this process may write them there.
struct ChoicesFile {
  std::string path;
  bool writable = true;  // false: read once, then in memory only
};

class RememberedChoices {
 public:
  static constexpr std::size_t kMaxFileBytes = std::size_t(1) << 20;
  static constexpr int kMaxDepth = 16;

  // The store for `file.path`, shared while anyone holds it (main thread only): windows that
  // share a file see each other's changes, and the file is read again once nobody did. The
  // first opener's `writable` and `keep` hold for all of them.
  static std::shared_ptr<RememberedChoices> open(const ChoicesFile& file, ChoiceFilter keep = {});

  std::optional<nlohmann::json> get(const std::string& key) const;
  void set(const std::string& key, nlohmann::json value);
  // Forgets every choice whose key `matches`; true when any was there.
  bool forget(const std::function<bool(const std::string& key)>& matches);
  const nlohmann::json& all() const { return choices_; }

  RememberedChoices(ChoicesFile file, ChoiceFilter keep);

 private:
  enum class Read { absent, taken, ignored };
  // Reads the file into `choices_`; a broken file is set aside when this store may write.
  Read read();
  // Applies `change` to the file's current contents (or to ours when it cannot be read) and saves.
  void change(const std::function<bool(nlohmann::json& choices)>& apply);
  void save() const;

  ChoicesFile file_;
  ChoiceFilter keep_;
  nlohmann::json choices_ = nlohmann::json::object();
};

// The outcome of reading one file of choices, for the store and its tests.
// NOLINTNEXTLINE(bugprone-exception-escape): its implicit moves are those of a JSON value, which do not throw
struct ChoicesText {
  enum class Kind { absent, object, not_regular, broken, unreadable };
  Kind kind = Kind::absent;
  nlohmann::json object;  // when kind == object
  std::string reason;     // why it is not: for the log
};

// Reads `path` without blocking and without following a link, within the store's limits.
ChoicesText read_choices_file(const std::string& path);

// Parses `text` as one JSON object within the limits; nullopt (and `reason`) otherwise.
std::optional<nlohmann::json> parse_choices(std::string_view text, std::string& reason);

}  // namespace webshell
