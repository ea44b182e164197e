/*
 * Loads a JSON object of choices, keeps it in memory and writes the whole object back after a
 * change. read_choices_file() classifies what lies at a path, with parse_choices() judging the
 * text, and read() applies that outcome to choices_ and logs what it refuses. set() and forget()
 * both go through change(), which in a writable store reads the file again before it edits and
 * saves. Stores are shared by path through weak references, which keep none of them alive.
 */
#include "shell/core/remembered_choices.h"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <map>
#include <memory>

namespace webshell {
namespace {

const char* kind_of_file(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

// "<path>.broken-<UTC time>", or with a count after it when that name is taken.
std::string set_aside_name(const std::string& path) {
  g_autoptr(GDateTime) now = g_date_time_new_now_utc();
  g_autofree gchar* stamp = g_date_time_format(now, "%Y%m%dT%H%M%SZ");
  const std::string base = path + ".broken-" + stamp;
  std::string name = base;
  GStatBuf status;
  // g_lstat also finds a dangling link, so such a name counts as taken. A second damaged file
  // within the same second gets "-2", the next "-3".
  for (int n = 2; g_lstat(name.c_str(), &status) == 0 && n < 1000; ++n) name = base + "-" + std::to_string(n);
  return name;
}

}  // namespace

std::optional<nlohmann::json> parse_choices(std::string_view text, std::string& reason) {
  if (text.size() > RememberedChoices::kMaxFileBytes) {
    reason = "larger than " + std::to_string(RememberedChoices::kMaxFileBytes) + " bytes";
    return std::nullopt;
  }
  // The callback sees every value before it is kept: past the limit nothing is kept, so a
  // deep text never becomes a deep value (whose writing and freeing would recurse).
  bool too_deep = false;
  nlohmann::json parsed = nlohmann::json::parse(
      text.begin(), text.end(),
      [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
        // The outermost container starts at depth 0, so with a limit of 16 the sixteenth nested
        // level passes and the seventeenth is refused.
        if ((event == nlohmann::json::parse_event_t::object_start ||
             event == nlohmann::json::parse_event_t::array_start) &&
            depth >= RememberedChoices::kMaxDepth)
          too_deep = true;
        return !too_deep;
      },
      /*allow_exceptions=*/false);
  // Tested before is_discarded(), because refusing values can leave the result discarded as well,
  // and the log would then blame the syntax.
  if (too_deep) {
    reason = "nested deeper than " + std::to_string(RememberedChoices::kMaxDepth);
    return std::nullopt;
  }
  if (parsed.is_discarded()) {
    reason = "not valid JSON";
    return std::nullopt;
  }
  if (!parsed.is_object()) {
    reason = "not a JSON object";
    return std::nullopt;
  }
  return parsed;
}

ChoicesText read_choices_file(const std::string& path) {
  ChoicesText out;
  // Without blocking (a FIFO would hold the start), without following a link, and never
  // becoming the controlling terminal.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    const int error = errno;
    // No file is the normal first start: the kind stays absent and the reason empty, so nothing is
    // logged.
    if (error == ENOENT) return out;
    // With O_NOFOLLOW, a link as the last part of the path fails with ELOOP.
    out.kind = error == ELOOP ? ChoicesText::Kind::not_regular : ChoicesText::Kind::unreadable;
    out.reason = error == ELOOP ? "a symbolic link" : g_strerror(error);
    return out;
  }
  struct stat status {};
  std::string text;
  // Asks the open descriptor rather than the path, so the file checked is the file read even if
  // the name is replaced in between.
  if (::fstat(fd, &status) != 0) {
    out.kind = ChoicesText::Kind::unreadable;
    out.reason = g_strerror(errno);
  } else if (!S_ISREG(status.st_mode)) {
    out.kind = ChoicesText::Kind::not_regular;
    out.reason = kind_of_file(status.st_mode);
  } else if (status.st_size > off_t(RememberedChoices::kMaxFileBytes)) {
    out.kind = ChoicesText::Kind::broken;
    out.reason = "larger than " + std::to_string(RememberedChoices::kMaxFileBytes) + " bytes";
  } else {
    // At most one byte past the limit: a file that grows meanwhile is still refused.
    std::array<char, 65536> buffer{};
    // The loop ends at the end of the file or once the text exceeds the limit; in the latter case
    // parse_choices() refuses it by size.
    while (text.size() <= RememberedChoices::kMaxFileBytes) {
      const ssize_t got = ::read(fd, buffer.data(), buffer.size());
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        out.kind = ChoicesText::Kind::unreadable;
        out.reason = g_strerror(errno);
        break;
      }
      if (got == 0) break;
      text.append(buffer.data(), std::size_t(got));
    }
  }
  ::close(fd);
  // The reason doubles as the failure mark: each failing branch above sets one, and the text is
  // parsed only when none did.
  if (!out.reason.empty()) return out;
  std::optional<nlohmann::json> parsed = parse_choices(text, out.reason);
  if (!parsed) {
    out.kind = ChoicesText::Kind::broken;
    return out;
  }
  out.kind = ChoicesText::Kind::object;
  out.object = std::move(*parsed);
  return out;
}

std::shared_ptr<RememberedChoices> RememberedChoices::open(const ChoicesFile& file, ChoiceFilter keep) {
  static std::map<std::string, std::weak_ptr<RememberedChoices>> stores;
  // A path seen for the first time gets an empty weak pointer here, and one whose store has gone
  // holds an expired one; both lock to null and lead to a new store. The key is the path as
  // spelled, so two spellings of one file give two stores.
  std::shared_ptr<RememberedChoices> store = stores[file.path].lock();
  if (!store) {
    store = std::make_shared<RememberedChoices>(file, std::move(keep));
    stores[file.path] = store;
  }
  return store;
}

RememberedChoices::RememberedChoices(ChoicesFile file, ChoiceFilter keep)
    : file_(std::move(file)), keep_(std::move(keep)) {
  read();
}

// Absent and taken replace choices_, while ignored leaves it as it was. change() depends on that
// difference to decide which contents it edits.
RememberedChoices::Read RememberedChoices::read() {
  ChoicesText text = read_choices_file(file_.path);
  const char* path = file_.path.c_str();
  switch (text.kind) {
    case ChoicesText::Kind::absent:
      // A missing file counts as an empty one, so when change() reads again after a deletion, the
      // choices held in memory are dropped too.
      choices_ = nlohmann::json::object();
      return Read::absent;
    case ChoicesText::Kind::object: {
      nlohmann::json kept = nlohmann::json::object();
      std::size_t dropped = 0;
      for (auto& [key, value] : text.object.items()) {
        // An empty filter accepts every entry. The filter must see the value before it is moved
        // out.
        if (!keep_ || keep_(key, value))
          kept[key] = std::move(value);
        else
          ++dropped;
      }
      if (dropped > 0) g_message("%s: left out %zu entries this program never uses", path, dropped);
      choices_ = std::move(kept);
      return Read::taken;
    }
    case ChoicesText::Kind::not_regular:
      g_warning("ignoring %s: %s, not a regular file; a regular file replaces it at the next save", path,
                text.reason.c_str());
      return Read::ignored;
    case ChoicesText::Kind::broken:
      // Only a store that may write moves the file away. The result is still ignored, so during a
      // change() the choices in memory survive and go into the new file.
      if (file_.writable) {
        const std::string aside = set_aside_name(file_.path);
        if (g_rename(path, aside.c_str()) == 0)
          g_warning("%s is damaged (%s); set aside as %s, starting without its choices", path, text.reason.c_str(),
                    aside.c_str());
        else
          g_warning("%s is damaged (%s) and cannot be set aside: %s", path, text.reason.c_str(), g_strerror(errno));
      } else {
        g_warning("ignoring %s: damaged (%s)", path, text.reason.c_str());
      }
      return Read::ignored;
    case ChoicesText::Kind::unreadable:
      g_warning("cannot read %s: %s", path, text.reason.c_str());
      return Read::ignored;
  }
  return Read::ignored;
}

std::optional<nlohmann::json> RememberedChoices::get(const std::string& key) const {
  auto it = choices_.find(key);
  if (it == choices_.end()) return std::nullopt;
  return *it;
}

// Applies an edit in memory and, in a writable store, saves it if `apply` returns true. A store
// that may not write skips both the reading and the saving.
void RememberedChoices::change(const std::function<bool(nlohmann::json&)>& apply) {
  if (file_.writable) {
    // What is on disk now is the base, so that changes made since our last read are kept;
    // ours stand in when the file cannot be read.
    nlohmann::json ours = choices_;
    if (read() == Read::ignored) choices_ = std::move(ours);
  }
  if (apply(choices_) && file_.writable) save();
}

void RememberedChoices::set(const std::string& key, nlohmann::json value) {
  change([&](nlohmann::json& choices) {
    // Adds the key or replaces its value. The value is moved, which is sound because change()
    // calls this once.
    choices[key] = std::move(value);
    return true;
  });
}

bool RememberedChoices::forget(const std::function<bool(const std::string&)>& matches) {
  bool any = false;
  change([&](nlohmann::json& choices) {
    for (auto it = choices.begin(); it != choices.end();) {
      if (matches(it.key())) {
        // erase() returns the following element, so only the other branch advances.
        it = choices.erase(it);
        any = true;
      } else {
        ++it;
      }
    }
    // Returning false when nothing matched spares the file a needless rewrite.
    return any;
  });
  return any;
}

// Failure is only logged: the change stays in memory, and the next successful save writes it
// unless a new read has replaced it first.
void RememberedChoices::save() const {
  g_autofree gchar* folder = g_path_get_dirname(file_.path.c_str());
  // The result is not checked, since a folder that could not be made shows up as a failed write
  // below.
  g_mkdir_with_parents(folder, 0700);
  // Invalid UTF-8 is replaced, because the default handler would throw here.
  const std::string text = choices_.dump(1, ' ', false, nlohmann::json::error_handler_t::replace);
  g_autoptr(GError) error = nullptr;
  // A temporary file beside the target, synced and renamed over it: the name is replaced,
  // never written through, whatever it was (a FIFO, a link).
  if (!g_file_set_contents_full(file_.path.c_str(), text.data(), gssize(text.size()), G_FILE_SET_CONTENTS_CONSISTENT,
                                0600, &error))
    g_warning("cannot save remembered choices: %s", error->message);
}

}  // namespace webshell
