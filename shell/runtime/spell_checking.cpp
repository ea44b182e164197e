#include "shell/runtime/spell_checking.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "shell/core/gobject_ptr.h"
#include "shell/core/resources.h"
#include "shell/core/signal_connection.h"
#include "shell/core/weak_ref.h"

extern "C" GResource* webshell_runtime_resources_get_resource(void);

namespace webshell {
namespace {

// The language part of a dictionary name: "fa" of fa_IR, "en" of en-US.
std::string language_of(const std::string& name) {
  std::string language = name.substr(0, name.find_first_of("_-"));
  for (char& c : language) c = char(g_ascii_tolower(c));
  return language;
}

bool is_bare(const std::string& name) { return name.find_first_of("_-") == std::string::npos; }

// The dictionaries are named by language and region (en_US, fa_IR) and the engine drops a
// name it has none for, so a bare language may be found under the regions its dictionaries
// usually come in: the language's own code as region (de_DE) and, where that is no region,
// the usual ones. The bare name comes first.
std::vector<std::string> names_for(const std::string& language) {
  std::vector<std::string> names{language};
  if (language.size() != 2 && language.size() != 3) return names;
  static const std::vector<std::pair<std::string, std::vector<std::string>>> kUsual{
      {"en", {"en_US", "en_GB"}}, {"fa", {"fa_IR"}}, {"ar", {"ar_SA", "ar_EG"}}};
  for (const auto& [code, regions] : kUsual)
    if (code == language) {
      names.insert(names.end(), regions.begin(), regions.end());
      return names;
    }
  std::string region;
  for (char c : language) region += char(g_ascii_toupper(c));
  names.push_back(language + "_" + region);
  return names;
}

// The languages asked for, in order and without repeats: the locale's (g_get_language_names
// gives fa_IR and then fa for a Persian locale) and then the application's.
std::vector<std::string> wanted_languages(const Context& context) {
  std::vector<std::string> wanted;
  auto add = [&](const std::string& name) {
    if (std::find(wanted.begin(), wanted.end(), name) == wanted.end()) wanted.push_back(name);
  };
  for (const char* const* name = g_get_language_names(); *name; ++name) {
    const std::string language = *name;
    if (language == "C" || language == "POSIX" || language.find_first_of(".@") != std::string::npos) continue;
    add(language);
  }
  for (const std::string& language : context.localization.languages) add(language);
  return wanted;
}

// Asks the engine for `names` and answers the names it found a dictionary for. Names it
// already holds a dictionary for cost nothing: the engine keeps those it has while it looks
// the new list up. An empty list would make the engine pick a dictionary of its own.
std::vector<std::string> take(WebKitWebContext* web_context, const std::vector<std::string>& names) {
  if (names.empty()) return {};
  std::vector<const gchar*> list;
  list.reserve(names.size() + 1);
  for (const std::string& name : names) list.push_back(name.c_str());
  list.push_back(nullptr);
  webkit_web_context_set_spell_checking_languages(web_context, list.data());
  std::vector<std::string> taken;
  const gchar* const* languages = webkit_web_context_get_spell_checking_languages(web_context);
  for (; languages && *languages; ++languages) taken.emplace_back(*languages);
  return taken;
}

// A dictionary is large (Persian: some 24 MiB of memory and 0.3 s to read), and two names
// of one language often lead to the same file (fa and fa_IR), which the engine would then
// read twice. So the names that name a region are asked for as they are, and a bare
// language only where none of its dictionaries is taken yet, by its names one at a time.
void take_dictionaries(WebKitWebContext* web_context, const std::vector<std::string>& wanted) {
  std::vector<std::string> regional;
  std::vector<std::vector<std::string>> bare;
  for (const std::string& name : wanted) {
    if (is_bare(name))
      bare.push_back(names_for(name));
    else
      regional.push_back(name);
  }
  std::vector<std::string> taken = take(web_context, regional);
  auto covered = [&](const std::string& language) {
    return std::any_of(taken.begin(), taken.end(), [&](const std::string& t) { return language_of(t) == language; });
  };
  for (std::size_t attempt = 0;; ++attempt) {
    std::vector<std::string> names = taken;
    for (const std::vector<std::string>& candidates : bare)
      if (attempt < candidates.size() && !covered(language_of(candidates.front())) &&
          std::find(names.begin(), names.end(), candidates[attempt]) == names.end())
        names.push_back(candidates[attempt]);
    if (names.size() == taken.size()) break;
    taken = take(web_context, names);
  }
}

// What a web context is still to read dictionaries for, kept on the context until it does.
struct Pending {
  std::vector<std::string> wanted;
  guint idle_source = 0;  // the latest time to read them, once a load has finished

  explicit Pending(std::vector<std::string> languages) : wanted(std::move(languages)) {}
  ~Pending() {
    if (idle_source) g_source_remove(idle_source);
  }
  Pending(const Pending&) = delete;
  Pending& operator=(const Pending&) = delete;
  Pending(Pending&&) = delete;
  Pending& operator=(Pending&&) = delete;
};

constexpr const char* kPendingKey = "webshell-spelling-pending";
constexpr const char* kWatcherKey = "webshell-spelling-watcher";
constexpr const char* kFocusHandler = "webshellTextFieldFocus";
constexpr const char* kFocusWorld = "webshell-text-field-focus";
// A panel left open without a field being focused still gets its dictionaries, while
// nothing else is going on, rather than at the first keystroke in a field.
constexpr guint kIdleSeconds = 30;

Pending* pending_of(WebKitWebContext* web_context) {
  return static_cast<Pending*>(g_object_get_data(G_OBJECT(web_context), kPendingKey));
}

void read_dictionaries(WebKitWebContext* web_context) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(g_object_steal_data(G_OBJECT(web_context), kPendingKey)));
  if (pending) take_dictionaries(web_context, pending->wanted);
}

void read_dictionaries_when_idle(WebKitWebContext* web_context) {
  Pending* pending = pending_of(web_context);
  if (!pending || pending->idle_source) return;
  pending->idle_source = g_timeout_add_seconds_full(
      G_PRIORITY_LOW, kIdleSeconds,
      +[](gpointer data) {
        if (GObjectPtr<WebKitWebContext> web_context = static_cast<WeakRef<WebKitWebContext>*>(data)->get()) {
          if (Pending* pending = pending_of(web_context.get())) pending->idle_source = 0;
          read_dictionaries(web_context.get());
        }
        return G_SOURCE_REMOVE;
      },
      new WeakRef<WebKitWebContext>(web_context),
      [](gpointer data) { delete static_cast<WeakRef<WebKitWebContext>*>(data); });
}

std::string focus_watcher_source() {
  std::string source = resource_text(webshell_runtime_resources_get_resource(), "/webshell/runtime/text-field-focus.js");
  const std::string placeholder = "__HANDLER__";
  source.replace(source.find(placeholder), placeholder.size(), kFocusHandler);
  return source;
}

// One view's part: the focus watcher in every frame of its documents, and its first
// finished load. Kept on the view; it takes itself away once it has nothing left to do.
class Watcher {
 public:
  explicit Watcher(WebKitWebView* view)
      : view_(view),
        manager_(GObjectPtr<WebKitUserContentManager>::retain(webkit_web_view_get_user_content_manager(view))),
        web_context_(webkit_web_view_get_context(view)) {
    static const std::string source = focus_watcher_source();
    script_ = webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kFocusWorld, nullptr,
                                               nullptr);
    webkit_user_content_manager_add_script(manager_.get(), script_);
    webkit_user_content_manager_register_script_message_handler_in_world(manager_.get(), kFocusHandler, kFocusWorld);
    const std::string signal = std::string("script-message-received::") + kFocusHandler;
    connections_.add(manager_.get(), signal.c_str(),
                     G_CALLBACK(+[](WebKitUserContentManager*, JSCValue*, gpointer data) {
                       static_cast<Watcher*>(data)->field_focused();
                     }),
                     this);
    connections_.add(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                       if (event == WEBKIT_LOAD_FINISHED) static_cast<Watcher*>(data)->load_finished();
                     }),
                     this);
  }
  ~Watcher() {
    connections_.clear();
    webkit_user_content_manager_unregister_script_message_handler_in_world(manager_.get(), kFocusHandler, kFocusWorld);
    webkit_user_content_manager_remove_script(manager_.get(), script_);
    webkit_user_script_unref(script_);
  }
  Watcher(const Watcher&) = delete;
  Watcher& operator=(const Watcher&) = delete;

 private:
  // Read at once: the keys that follow the focus reach the page after this, so the first
  // word typed is checked against the dictionaries.
  void field_focused() {
    if (GObjectPtr<WebKitWebContext> web_context = web_context_.get()) read_dictionaries(web_context.get());
    done();
  }
  void load_finished() {
    GObjectPtr<WebKitWebContext> web_context = web_context_.get();
    if (web_context && pending_of(web_context.get()))
      read_dictionaries_when_idle(web_context.get());
    else
      done();
  }
  // Taken away from the main loop, not inside the engine's signal that called us.
  void done() {
    connections_.clear();
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        +[](gpointer data) {
          if (GObjectPtr<WebKitWebView> view = static_cast<WeakRef<WebKitWebView>*>(data)->get())
            g_object_set_data(G_OBJECT(view.get()), kWatcherKey, nullptr);
          return G_SOURCE_REMOVE;
        },
        new WeakRef<WebKitWebView>(view_), [](gpointer data) { delete static_cast<WeakRef<WebKitWebView>*>(data); });
  }

  WeakRef<WebKitWebView> view_;
  GObjectPtr<WebKitUserContentManager> manager_;
  WeakRef<WebKitWebContext> web_context_;
  WebKitUserScript* script_ = nullptr;
  SignalConnections connections_;
};

}  // namespace

void enable_spell_checking(WebKitWebContext* web_context, const Context& context) {
  auto* pending = new Pending(wanted_languages(context));
  g_object_set_data_full(G_OBJECT(web_context), kPendingKey, pending,
                         [](gpointer data) { delete static_cast<Pending*>(data); });
  // On without a dictionary, checking costs nothing and finds nothing; it finds words as
  // soon as the dictionaries are read.
  webkit_web_context_set_spell_checking_enabled(web_context, TRUE);
}

void read_dictionaries_when_needed(WebKitWebView* view) {
  if (!pending_of(webkit_web_view_get_context(view))) return;
  g_object_set_data_full(G_OBJECT(view), kWatcherKey, new Watcher(view), [](gpointer data) { delete static_cast<Watcher*>(data); });
}

}  // namespace webshell
