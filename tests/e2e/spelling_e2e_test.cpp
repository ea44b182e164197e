// Spell checking reads its dictionaries when a text field first takes the focus, not on the
// way to the first frames, and a word typed in that first field is checked.
#include <gdk/gdk.h>
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "child_process.h"
#include "harness.h"
#include "shell/core/signal_connection.h"

namespace {

// In a run of this program started by FocusingATextField below: the case to run.
constexpr const char* kCaseVariable = "KORVI_SPELLING_CASE";

// The dictionaries the engine holds, by language (fa_IR counts as fa). The engine keeps them
// per program, so every case that needs none held yet runs in a program of its own.
std::multiset<std::string> spelling_languages(WebKitWebView* view) {
  std::multiset<std::string> found;
  const gchar* const* languages = webkit_web_context_get_spell_checking_languages(webkit_web_view_get_context(view));
  for (; languages && *languages; ++languages) found.insert(std::string(*languages).substr(0, 2));
  return found;
}

// A field of every kind, a few focusable things that are no text field, and a frame.
constexpr const char* kFields = R"(<!doctype html><body>
<button id=button>button</button><input id=box type=checkbox><input id=secret type=password>
<input id=text><textarea id=area></textarea><div id=editable contenteditable>text</div>
<div id=open-host></div><closed-field id=closed-host></closed-field>
<iframe id=frame src="/inner"></iframe>
<script>
  document.getElementById('open-host').attachShadow({mode: 'open'}).innerHTML = '<input id=inner>';
  customElements.define('closed-field', class extends HTMLElement {
    constructor() {
      super();
      const root = this.attachShadow({mode: 'closed'});
      root.innerHTML = '<input>';
      window.closedField = root.firstChild;
    }
  });
</script>)";

struct Case {
  const char* name;
  const char* focus;  // a statement of the page that focuses the field
};

const std::vector<Case> kCases = {
    {"input", "document.getElementById('text').focus();"},
    {"textarea", "document.getElementById('area').focus();"},
    {"contenteditable", "document.getElementById('editable').focus();"},
    {"open shadow root", "document.getElementById('open-host').shadowRoot.getElementById('inner').focus();"},
    {"closed shadow root", "window.closedField.focus();"},
    {"frame", "document.getElementById('frame').contentDocument.querySelector('textarea').focus();"},
};

// Runs in a program started by FocusingATextField; elsewhere it has nothing to do.
TEST(SpellingCase, OneFieldInAFreshProgram) {
  const char* index = g_getenv(kCaseVariable);
  if (!index) return;
  const Case& field = kCases.at(std::strtoul(index, nullptr, 10));
  e2e::LoopbackServer server;
  server.serve_html("/fields", kFields);
  server.serve_html("/inner", "<!doctype html><textarea></textarea>");
  e2e::TestApp app(server);
  ASSERT_TRUE(app.open(webshell::PageLocation::remote(server.url("/fields"))));
  ASSERT_TRUE(e2e::wait_for_js(app.view(), "document.readyState === 'complete' && window.closedField !== undefined && "
                                           "document.getElementById('frame').contentDocument.readyState === 'complete'"));
  ASSERT_TRUE(e2e::wait_until([&] { return gtk_window_is_active(app.window()); }));
  // Checking is on, with no dictionary read yet, after the load and after focus on things
  // that take no text. A script's answer comes after every message the page posted before.
  WebKitWebContext* context = webkit_web_view_get_context(app.view());
  EXPECT_TRUE(webkit_web_context_get_spell_checking_enabled(context));
  EXPECT_TRUE(spelling_languages(app.view()).empty());
  for (const char* other : {"button", "box", "secret"}) {
    EXPECT_EQ(e2e::js(app.view(), std::string("const e = document.getElementById('") + other +
                                      "'); e.focus(); return document.activeElement === e;"),
              true)
        << other;
    e2e::js(app.view(), "return 0;");
    EXPECT_TRUE(spelling_languages(app.view()).empty()) << other;
  }
  e2e::js(app.view(), std::string(field.focus) + " return 0;");
  EXPECT_TRUE(e2e::wait_until([&] { return !spelling_languages(app.view()).empty(); })) << field.name;
  const std::multiset<std::string> languages = spelling_languages(app.view());
  for (const char* language : {"fa", "en"}) EXPECT_EQ(languages.count(language), 1U) << language;
}

TEST(SpellingOnFocus, FocusingATextFieldOfAnyKindReadsTheDictionariesAndNothingElseDoes) {
  g_autofree gchar* self = g_file_read_link("/proc/self/exe", nullptr);
  ASSERT_TRUE(self);
  for (std::size_t i = 0; i < kCases.size(); ++i) {
    e2e::ChildProcess run({self, "--gtest_filter=SpellingCase.OneFieldInAFreshProgram"},
                          {{kCaseVariable, std::to_string(i)}});
    const std::optional<e2e::ExitStatus> status = run.wait(120000);
    ASSERT_TRUE(status && status->exited) << kCases[i].name << run.standard_error();
    EXPECT_EQ(status->code, 0) << kCases[i].name << "\n" << run.standard_error();
  }
}

// Right-clicks the view at (x, y) and answers the engine's items' actions of the menu.
std::vector<WebKitContextMenuAction> context_menu_actions_at(WebKitWebView* view, double x, double y) {
  std::vector<WebKitContextMenuAction> actions;
  bool shown = false;
  struct Seen {
    std::vector<WebKitContextMenuAction>* actions;
    bool* shown;
  } seen{&actions, &shown};
  webshell::SignalConnection recorder(
      view, "context-menu",
      G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer data) {
        auto* seen = static_cast<Seen*>(data);
        for (GList* at = webkit_context_menu_get_items(menu); at; at = at->next)
          seen->actions->push_back(webkit_context_menu_item_get_stock_action(static_cast<WebKitContextMenuItem*>(at->data)));
        *seen->shown = true;
        return gboolean(TRUE);  // not shown: the items are all this test wants
      }),
      &seen);
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(view));
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(surface));
  for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->button.window = GDK_WINDOW(g_object_ref(surface));
    event->button.time = GDK_CURRENT_TIME;
    event->button.button = 3;
    event->button.x = x;
    event->button.y = y;
    gdk_event_set_device(event, gdk_seat_get_pointer(seat));
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
  e2e::wait_until([&] { return shown; });
  return actions;
}

TEST(SpellingOnFocus, AWordTypedInTheFirstFocusedFieldIsChecked) {
  e2e::LoopbackServer server;
  server.serve_html("/field", R"(<!doctype html><style>body{margin:0}
    textarea{font:32px monospace;width:600px;height:80px;margin:0;padding:0;border:0}</style>
    <textarea id=field spellcheck=true></textarea>)");
  e2e::TestApp app(server);
  ASSERT_TRUE(app.open(webshell::PageLocation::remote(server.url("/field"))));
  ASSERT_TRUE(e2e::wait_for_js(app.view(), "document.readyState === 'complete'"));
  ASSERT_TRUE(e2e::wait_until([&] { return gtk_window_is_active(app.window()); }));
  EXPECT_TRUE(spelling_languages(app.view()).empty());
  // The keys follow the focus at once, without waiting for the dictionaries.
  e2e::js(app.view(), "document.getElementById('field').focus(); return 0;");
  gtk_widget_grab_focus(GTK_WIDGET(app.view()));
  for (guint key : {GDK_KEY_s, GDK_KEY_p, GDK_KEY_e, GDK_KEY_l, GDK_KEY_i, GDK_KEY_n, GDK_KEY_g, GDK_KEY_space})
    ASSERT_TRUE(e2e::press_key(app.view(), key));
  ASSERT_TRUE(e2e::wait_for_js(app.view(), "document.getElementById('field').value === 'speling '"));
  std::vector<WebKitContextMenuAction> actions = context_menu_actions_at(app.view(), 40, 20);
  EXPECT_GT(std::count(actions.begin(), actions.end(), WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS), 0)
      << "items: " << actions.size();
  EXPECT_GT(std::count(actions.begin(), actions.end(), WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING), 0);
  const std::multiset<std::string> languages = spelling_languages(app.view());
  for (const char* language : {"fa", "en"}) EXPECT_EQ(languages.count(language), 1U) << language;
}

}  // namespace
