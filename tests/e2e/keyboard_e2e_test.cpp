// The window from the keyboard alone, as a screen reader reads it: a hung page left by the
// keyboard, the focus on the page after each load, the find bar and the context menu. What
// has the focus and what the controls are called is read over the accessibility bus by a
// separate process, never from the toolkit's widgets.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "accessibility.h"
#include "harness.h"
#include "x11_windows.h"

namespace {

using e2e::AccessibleNode;
using e2e::js;

const char* const kPanel =
    "<!doctype html><html><head><title>panel</title></head>"
    "<body><h1>Panel</h1><p>Paper and glass</p><p>paper</p><a id=link href='/other'>Other</a></body></html>";

std::string joined(const char* msgid) { return e2e::product_texts().joined(msgid, " · "); }

// Reads the tree until `met` holds for it (each read is a whole walk of the bus).
bool wait_for_tree(const std::function<bool(const std::vector<AccessibleNode>&)>& met, int timeout_ms = 30000) {
  const gint64 deadline = g_get_monotonic_time() + gint64(timeout_ms) * 1000;
  do {
    if (met(e2e::accessible_tree())) return true;
  } while (g_get_monotonic_time() < deadline);
  return false;
}

bool is_below(const AccessibleNode& node, const AccessibleNode& ancestor) {
  return node.path.rfind(ancestor.path + "/", 0) == 0;
}

// The focus is on the page's document (titled `title`, when given) or inside it.
bool focus_in_page(const std::vector<AccessibleNode>& tree, const std::string& title = {}) {
  auto document = e2e::find_accessible(tree, "document web", title);
  if (!document) return false;
  for (const auto& node : tree)
    if (node.has_state("focused") && (node.path == document->path || is_below(node, *document))) return true;
  return false;
}
bool focus_in_page_now(const std::vector<AccessibleNode>& tree) { return focus_in_page(tree); }

// The innermost node with the focus: the page's frame reports it too while an element of the
// page has it.
std::optional<AccessibleNode> innermost_focus(const std::vector<AccessibleNode>& tree) {
  std::optional<AccessibleNode> found;
  for (const auto& node : tree)
    if (node.has_state("focused")) found = node;
  return found;
}

// What has the focus, for failure messages.
std::string focus_now() {
  auto tree = e2e::accessible_tree();
  auto focus = innermost_focus(tree);
  return focus ? focus->path + " " + focus->role + " '" + focus->name + "'" : "nothing";
}

bool focus_on(const std::vector<AccessibleNode>& tree, const std::string& role, const std::string& name) {
  auto focus = innermost_focus(tree);
  return focus && focus->role == role && focus->name == name && focus->has_state("showing");
}

// The engine's page processes below this test process that still run (not yet reaped ones
// have ended).
std::vector<pid_t> running_page_processes() {
  std::map<pid_t, std::pair<pid_t, std::string>> processes;  // pid -> (parent, name + state)
  g_autoptr(GDir) proc = g_dir_open("/proc", 0, nullptr);
  while (const char* entry = proc ? g_dir_read_name(proc) : nullptr) {
    const pid_t pid = static_cast<pid_t>(g_ascii_strtoll(entry, nullptr, 10));
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::string(entry) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const auto open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    if (state == 'Z' || state == 'X') continue;
    processes[pid] = {parent, line.substr(open + 1, close - open - 1)};
  }
  std::vector<pid_t> found;
  for (const auto& [pid, facts] : processes) {
    if (facts.second.rfind("WebKitWebProces", 0) != 0) continue;
    for (pid_t up = facts.first; up > 1 && processes.count(up); up = processes[up].first)
      if (up == getpid()) {
        found.push_back(pid);
        break;
      }
  }
  return found;
}

class Keyboard : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.serve_html("/panel", kPanel);
    server_.serve_html("/other", "<!doctype html><title>other</title><p>other</p>");
    app_ = std::make_unique<e2e::TestApp>(server_);
    ASSERT_TRUE(app_->open(webshell::PageLocation::remote(server_.url("/panel"))));
    ASSERT_TRUE(e2e::wait_until([&] { return gtk_window_is_active(app_->window()); }));
  }
  void TearDown() override { app_.reset(); }

  void press(guint keyval, GdkModifierType mods = GdkModifierType(0)) {
    ASSERT_TRUE(e2e::press_key(app_->view(), keyval, mods));
  }

  // A script that never ends, and a key the page does not take: the engine notices.
  void hang_page() {
    mark_document();
    webkit_web_view_evaluate_javascript(app_->view(), "for (;;) {}", -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    press(GDK_KEY_a);
  }

  void mark_document() { js(app_->view(), "window.__before = true; return 1;"); }

  bool fresh_panel_loaded() {
    auto result = e2e::run_js(app_->view(),
                              "return !window.__before && document.readyState === 'complete' && "
                              "document.title === 'panel';");
    return result.ok() && result.value() == true;
  }

  // The unresponsive bar is announced and holds the focus, on its Wait button.
  void expect_bar_with_focus() {
    const std::string message = joined("The page is not responding.");
    ASSERT_TRUE(wait_for_tree(
        [&](const auto& tree) {
          auto alert = e2e::find_accessible(tree, "alert", message);
          auto focus = innermost_focus(tree);
          return alert && focus && is_below(*focus, *alert) && focus->name == joined("Wait");
        },
        60000))
        << "no focused bar for a hung page";
  }

  // Shift+F10: the menu of the word at the caret has the suggestion and both spelling items.
  void expect_spelling_menu();
  // The menu that is open has the suggestion for "recieve" and both spelling items, usable.
  void expect_spelling_items();
  void close_menu();
  // The screen point of the view's CSS pixel (x, y).
  std::pair<int, int> screen_point(double x, double y);

  e2e::LoopbackServer server_;
  std::unique_ptr<e2e::TestApp> app_;
};

TEST_F(Keyboard, TheFocusIsOnThePageAfterStartAndAfterEachLoad) {
  EXPECT_TRUE(wait_for_tree(focus_in_page_now, 5000))
      << "the focus after start: " << focus_now() << " "
      << js(app_->view(), "return [document.activeElement && document.activeElement.tagName, document.hasFocus()];")
      << " gtk focus "
      << (gtk_window_get_focus(app_->window()) ? G_OBJECT_TYPE_NAME(gtk_window_get_focus(app_->window())) : "none");
  webkit_web_view_load_uri(app_->view(), server_.url("/other").c_str());
  ASSERT_TRUE(e2e::wait_for_js(app_->view(), "document.title === 'other' && document.readyState === 'complete'"));
  EXPECT_TRUE(wait_for_tree([](const auto& tree) { return focus_in_page(tree, "other"); }))
      << "the focus after a load: " << focus_now() << " "
      << js(app_->view(), "return [document.activeElement && document.activeElement.tagName, document.hasFocus()];");
  // No focus ring round the whole page.
  EXPECT_EQ(js(app_->view(), "return getComputedStyle(document.documentElement).outlineStyle;"), "none");
  // Tab still starts at the page's first control.
  js(app_->view(), "history.back(); return 1;");
  ASSERT_TRUE(e2e::wait_for_js(app_->view(), "document.title === 'panel' && document.readyState === 'complete'"));
  ASSERT_TRUE(wait_for_tree(focus_in_page_now));
  press(GDK_KEY_Tab);
  EXPECT_TRUE(wait_for_tree([](const auto& tree) { return focus_on(tree, "link", "Other"); }, 10000))
      << focus_now() << " " << js(app_->view(), "return document.activeElement.outerHTML.slice(0, 60);");
}

// Enter on the bar's Reload, then F5: each brings the page back, and the second, within the
// same minute, is no crash either.
TEST_F(Keyboard, AHungPageIsLeftFromTheKeyboardAndEveryReloadLoadsItAgain) {
  const std::string reload = joined("Reload");
  for (const char* how : {"Enter on Reload", "F5"}) {
    SCOPED_TRACE(how);
    const int hits = server_.hits("/panel");
    hang_page();
    expect_bar_with_focus();
    if (std::string(how) == "F5") {
      press(GDK_KEY_F5);
    } else {
      for (int i = 0; i < 3 && !focus_on(e2e::accessible_tree(), "push button", reload); ++i) press(GDK_KEY_Tab);
      ASSERT_TRUE(focus_on(e2e::accessible_tree(), "push button", reload));
      press(GDK_KEY_Return);
    }
    ASSERT_TRUE(e2e::wait_until([&] { return server_.hits("/panel") == hits + 1 && fresh_panel_loaded(); }, 30000));
    EXPECT_EQ(js(app_->view(), "return document.title;"), "panel");
    EXPECT_TRUE(wait_for_tree([](const auto& tree) {
      return !e2e::find_accessible(tree, "alert") && focus_in_page(tree);
    })) << "the bar stayed, or the focus did not go back to the page";
  }
}

TEST_F(Keyboard, F6GoesRoundThePageAndTheBars) {
  press(GDK_KEY_f, GDK_CONTROL_MASK);
  const std::string entry = joined("Find in page");
  ASSERT_TRUE(wait_for_tree([&](const auto& tree) { return focus_on(tree, "text", entry); }));
  press(GDK_KEY_F6);
  EXPECT_TRUE(wait_for_tree(focus_in_page_now));
  press(GDK_KEY_F6);
  EXPECT_TRUE(wait_for_tree([&](const auto& tree) { return focus_on(tree, "text", entry); }));
  press(GDK_KEY_F6, GDK_SHIFT_MASK);
  EXPECT_TRUE(wait_for_tree(focus_in_page_now));
}

TEST_F(Keyboard, FindBarButtonsAreNamedInTheWindowsLanguagesAndEscFromThemCloses) {
  press(GDK_KEY_f, GDK_CONTROL_MASK);
  const std::string previous = joined("Previous match");
  ASSERT_TRUE(
      wait_for_tree([&](const auto& tree) { return e2e::find_accessible(tree, "push button", previous).has_value(); }));
  const auto tree = e2e::accessible_tree();
  for (const char* msgid : {"Previous match", "Next match", "Close"})
    EXPECT_TRUE(e2e::find_accessible(tree, "push button", joined(msgid))) << msgid;
  EXPECT_EQ(previous, "مورد قبلی · Previous match");
  EXPECT_FALSE(e2e::find_accessible(tree, "push button", "Up"));

  for (int i = 0; i < 6 && !focus_on(e2e::accessible_tree(), "push button", previous); ++i) press(GDK_KEY_Tab);
  ASSERT_TRUE(focus_on(e2e::accessible_tree(), "push button", previous));
  press(GDK_KEY_Escape);
  EXPECT_TRUE(wait_for_tree(
      [&](const auto& now) { return !e2e::find_accessible(now, "push button", previous) && focus_in_page(now); }));
}

TEST_F(Keyboard, ClosingAHungPageLeavesNoPageProcess) {
  ASSERT_FALSE(running_page_processes().empty());
  hang_page();
  expect_bar_with_focus();
  // Each language's sentence in an isolate: the English full stop stays at its end.
  const auto& texts = e2e::product_texts();
  const std::string isolated = "\u2068" + texts.text(0, "The page is not responding.") + "\u2069 · \u2068" +
                               texts.text(1, "The page is not responding.") + "\u2069";
  EXPECT_TRUE(e2e::find_accessible(e2e::accessible_tree(), "label", isolated));
  gtk_window_close(app_->window());
  ASSERT_TRUE(e2e::wait_until([&] { return app_->runtime().requested_exit() == 0; }));
  EXPECT_TRUE(e2e::wait_until([] { return running_page_processes().empty(); }, 5000))
      << running_page_processes().size() << " page processes still run";
}

// The popup menu shown now, or null.
GtkWidget* shown_menu() {
  GtkWidget* shown = nullptr;
  g_autoptr(GList) windows = gtk_window_list_toplevels();
  for (GList* at = windows; at; at = at->next) {
    GtkWidget* child = GTK_IS_BIN(at->data) ? gtk_bin_get_child(GTK_BIN(at->data)) : nullptr;
    if (child && GTK_IS_MENU(child) && gtk_widget_get_mapped(child)) shown = child;
  }
  return shown;
}

TEST_F(Keyboard, ShiftF10OpensTheMenuAtTheFocusedElementInTheWindowsLanguages) {
  js(app_->view(), "document.body.style.paddingTop = '300px'; document.getElementById('link').focus(); return 1;");
  const e2e::Json link = js(app_->view(),
                            "const r = document.getElementById('link').getBoundingClientRect();"
                            "return {x: r.left, y: r.top};");
  press(GDK_KEY_F10, GDK_SHIFT_MASK);
  GtkWidget* menu = nullptr;
  ASSERT_TRUE(e2e::wait_until([&] { return (menu = shown_menu()) != nullptr; }));
  // A Persian name of an engine item, and the shell's own item, as a screen reader reads them.
  const std::string copy_link = joined("Copy Link Address");
  EXPECT_EQ(copy_link, "کپی نشانی پیوند · Copy Link Address");
  EXPECT_TRUE(
      wait_for_tree([&](const auto& tree) { return e2e::find_accessible(tree, "menu item", copy_link).has_value(); }));

  gint view_x = 0, view_y = 0, menu_x = 0, menu_y = 0;
  gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(app_->view())), &view_x, &view_y);
  gdk_window_get_origin(gtk_widget_get_window(gtk_widget_get_toplevel(menu)), &menu_x, &menu_y);
  const double link_y = view_y + link["y"].get<double>();
  const double link_x = view_x + link["x"].get<double>();
  EXPECT_NEAR(menu_y, link_y, 60) << "the menu opened at " << menu_x << "," << menu_y;
  // The menu opens from the link, to its right or (right to left) to its left.
  const int menu_width = gtk_widget_get_allocated_width(gtk_widget_get_toplevel(menu));
  EXPECT_LE(menu_x, link_x + 60) << "the menu opened at " << menu_x << "," << menu_y;
  EXPECT_GE(menu_x + menu_width, link_x - 60) << "the menu opened at " << menu_x << "," << menu_y;
  gtk_menu_shell_deactivate(GTK_MENU_SHELL(menu));
}

// The desktop entry as the package installs it, where the desktop looks for it.
void install_desktop_entry() {
  const std::string built = e2e::build_dir() + "/packaging/io.korvi.desktop.waste-management.desktop";
  g_autofree gchar* dir = g_build_filename(g_get_user_data_dir(), "applications", nullptr);
  g_mkdir_with_parents(dir, 0700);
  g_autofree gchar* contents = nullptr;
  gsize length = 0;
  ASSERT_TRUE(g_file_get_contents(built.c_str(), &contents, &length, nullptr)) << built;
  g_autofree gchar* target = g_build_filename(dir, "io.korvi.desktop.waste-management.desktop", nullptr);
  ASSERT_TRUE(g_file_set_contents(target, contents, gssize(length), nullptr));
}

TEST_F(Keyboard, PageDialogsAreTitledWithTheApplicationsDisplayName) {
  install_desktop_entry();
  webkit_web_view_evaluate_javascript(app_->view(), "alert('hello')", -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  const std::string title = "پسماند و بازیافت — 127.0.0.1";
  EXPECT_TRUE(wait_for_tree([&](const auto& tree) { return e2e::find_accessible(tree, "dialog", title).has_value(); }))
      << "no dialog titled " << title << [] {
           std::string dialogs;
           for (const auto& node : e2e::accessible_tree())
             if (node.role == "dialog") dialogs += " '" + node.name + "'";
           return dialogs;
         }();
  press(GDK_KEY_Escape);
}

}  // namespace

namespace {

// A misspelled word in a field: from the keyboard the menu has the suggestions and
// "Ignore Spelling" and "Learn Spelling" can be used.
TEST_F(Keyboard, TheMenuOfAMisspelledWordOffersSuggestionsAndIgnoreAndLearn) {
  struct Case {
    const char* field;
    const char* caret;  // puts the caret into the misspelled word
  };
  for (const Case& c : {Case{"<textarea id=t lang=en spellcheck=true></textarea>",
                             "const t = document.getElementById('t'); t.value = 'we recieve paper';"
                             "t.focus(); t.setSelectionRange(5, 5);"},
                        Case{"<div id=t contenteditable lang=en spellcheck=true style=\"min-height: 2em\"></div>",
                             "const t = document.getElementById('t'); t.textContent = 'we recieve paper'; t.focus();"
                             "getSelection().collapse(t.firstChild, 5);"}}) {
    SCOPED_TRACE(c.field);
    js(app_->view(),
       std::string("document.getElementById('t')?.remove(); document.body.insertAdjacentHTML('beforeend', '") +
           c.field + "');" + c.caret + " return 1;");
    expect_spelling_menu();
  }
}

void Keyboard::expect_spelling_menu() {
  press(GDK_KEY_F10, GDK_SHIFT_MASK);
  expect_spelling_items();
  close_menu();
}

void Keyboard::expect_spelling_items() {
  const std::string ignore = joined("Ignore Spelling"), learn = joined("Learn Spelling");
  EXPECT_TRUE(wait_for_tree(
      [&](const auto& tree) {
        auto guess = e2e::find_accessible(tree, "menu item", "receive");
        auto ignore_item = e2e::find_accessible(tree, "menu item", ignore);
        auto learn_item = e2e::find_accessible(tree, "menu item", learn);
        return guess && ignore_item && ignore_item->has_state("enabled") && learn_item &&
               learn_item->has_state("enabled");
      },
      20000))
      << [] {
           std::string items;
           for (const auto& node : e2e::accessible_tree())
             if (node.role == "menu item") items += " '" + node.name + "'" + (node.has_state("enabled") ? "" : "(off)");
           return items;
         }();
}

void Keyboard::close_menu() {
  if (GtkWidget* menu = shown_menu()) gtk_menu_shell_deactivate(GTK_MENU_SHELL(menu));
  ASSERT_TRUE(e2e::wait_until([] { return shown_menu() == nullptr; }));
}

std::pair<int, int> Keyboard::screen_point(double x, double y) {
  GtkWidget* view = GTK_WIDGET(app_->view());
  GtkAllocation allocation;
  gtk_widget_get_allocation(view, &allocation);
  const double zoom = webkit_web_view_get_zoom_level(app_->view());
  x *= zoom;
  y *= zoom;
  if (!gtk_widget_get_has_window(view)) {
    x += allocation.x;
    y += allocation.y;
  }
  int root_x = 0, root_y = 0;
  gdk_window_get_root_coords(gtk_widget_get_window(view), int(x), int(y), &root_x, &root_y);
  return {root_x, root_y};
}

// A right click with the mouse on a misspelled word, the caret elsewhere and nothing selected:
// the word is selected as the menu opens, so "Ignore Spelling" and "Learn Spelling" can be
// used. A right click on a word spelled right selects nothing, so Paste adds to the text.
TEST_F(Keyboard, ARightClickOnAMisspelledWordSelectsItForTheSpellingItems) {
  // A fixed monospace face: the page measures where each word of a field is drawn.
  const char* style = "position: fixed; left: 40px; top: 40px; width: 400px; font: 20px monospace; padding: 0";
  struct Case {
    const char* field;
    const char* fill;
  };
  for (const Case& c :
       {Case{"textarea", "t.value = 'we recieve paper'; t.focus(); t.setSelectionRange(16, 16);"},
        Case{"input", "t.value = 'we recieve paper'; t.focus(); t.setSelectionRange(16, 16);"},
        Case{"div contenteditable",
             "t.textContent = 'we recieve paper'; t.focus(); getSelection().collapse(t.firstChild, 16);"}}) {
    SCOPED_TRACE(c.field);
    js(app_->view(), std::string("document.getElementById('t')?.remove();"
                                 "const t = document.createElement('") +
                         (c.field[0] == 'd' ? "div" : c.field) +
                         "');"
                         "t.id = 't'; t.lang = 'en'; t.spellcheck = true; t.style = '" +
                         style +
                         "';"
                         "if (t.tagName === 'DIV') t.contentEditable = 'true';"
                         "document.body.appendChild(t);" +
                         c.fill + " return 1;");
    // The middle of the first line's glyphs of `from` to `to`.
    auto word_point = [&](int from, int to) {
      const e2e::Json at = js(app_->view(),
                              "const t = document.getElementById('t'), r = t.getBoundingClientRect();"
                              "const c = document.createElement('canvas').getContext('2d');"
                              "c.font = getComputedStyle(t).font;"
                              "const w = s => c.measureText('we recieve paper'.slice(0, s)).width;"
                              "const cs = getComputedStyle(t);"
                              "return [r.left + parseFloat(cs.borderLeftWidth) + (w(" +
                                  std::to_string(from) + ") + w(" + std::to_string(to) +
                                  ")) / 2,"
                                  " r.top + parseFloat(cs.borderTopWidth) + 12];");
      return screen_point(at[0].get<double>(), at[1].get<double>());
    };
    auto selection = [&] {
      return js(app_->view(),
                "const t = document.getElementById('t');"
                "return t.tagName === 'DIV' ? getSelection().toString() : "
                "t.value.slice(t.selectionStart, t.selectionEnd);");
    };
    // The engine has checked the field once the suggestion shows; the first menu waits for it.
    const auto [x, y] = word_point(3, 10);
    ASSERT_TRUE(e2e::pointer_button(x, y, 3, true));
    expect_spelling_items();
    EXPECT_EQ(selection(), "recieve");
    close_menu();
    ASSERT_TRUE(e2e::pointer_button(x, y, 3, false));

    js(app_->view(),
       std::string("const t = document.getElementById('t');") +
           (c.field[0] == 'd' ? "getSelection().collapse(t.firstChild, 16);" : "t.setSelectionRange(16, 16);") +
           " return 1;");
    const auto [px, py] = word_point(11, 16);
    ASSERT_TRUE(e2e::pointer_button(px, py, 3, true));
    ASSERT_TRUE(e2e::wait_until([] { return shown_menu() != nullptr; }));
    EXPECT_EQ(selection(), "");
    close_menu();
    ASSERT_TRUE(e2e::pointer_button(px, py, 3, false));
  }
}

// In a frame of another site the word cannot be selected for the menu: the engine's menu
// still opens, with its suggestions.
TEST_F(Keyboard, ARightClickOnAMisspelledWordInAFrameOfAnotherSiteStillOpensTheMenu) {
  server_.serve_html("/field",
                     "<!doctype html><body style='margin: 0'><textarea id=t lang=en spellcheck=true "
                     "style='font: 20px monospace; padding: 0; border: 0; width: 400px'></textarea><script>"
                     "const t = document.getElementById('t'); t.value = 'we recieve paper'; t.focus();"
                     "t.setSelectionRange(16, 16);</script>");
  js(app_->view(),
     "const f = document.createElement('iframe'); f.src = '" + server_.other_origin_url("/field") +
         "'; f.style = 'position: fixed; left: 40px; top: 40px; width: 500px; height: 100px; border: 0';"
         "document.body.appendChild(f); await new Promise(done => f.onload = done); f.focus(); return 1;");
  const e2e::Json at = js(app_->view(),
                          "const c = document.createElement('canvas').getContext('2d'); c.font = '20px monospace';"
                          "return [40 + (c.measureText('we ').width + c.measureText('we recieve').width) / 2, 52];");
  const auto [x, y] = screen_point(at[0].get<double>(), at[1].get<double>());
  ASSERT_TRUE(e2e::pointer_button(x, y, 3, true));
  EXPECT_TRUE(wait_for_tree(
      [](const auto& tree) { return e2e::find_accessible(tree, "menu item", "receive").has_value(); }, 20000))
      << "no menu with the suggestion";
  close_menu();
  ASSERT_TRUE(e2e::pointer_button(x, y, 3, false));
}

}  // namespace
