// A window over a whole day: its page process killed or hung, closed with unsaved input,
// page dialogs. In the real web view; the engine's processes are found among this test's
// descendants and killed as the kernel would.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bridge/bridge_script.h"
#include "harness.h"
#include "shell/core/signal_connection.h"
#include "shell/browser/prompts/page_dialogs.h"
#include "shell/browser/window/unresponsive_bar.h"

namespace {

using e2e::js;
using e2e::Json;

// The processes below this one whose command name starts with `name` (the kernel keeps 15
// characters of it).
std::vector<pid_t> descendants_named(const std::string& name) {
  // All of /proc is read before any ancestry is followed, since a child can be listed ahead of its
  // parent.
  std::map<pid_t, std::pair<pid_t, std::string>> processes;  // pid -> (parent, command name)
  g_autoptr(GDir) proc = g_dir_open("/proc", 0, nullptr);
  while (const char* entry = proc ? g_dir_read_name(proc) : nullptr) {
    const pid_t pid = static_cast<pid_t>(g_ascii_strtoll(entry, nullptr, 10));
    // Entries that are not processes, such as "self", parse to 0.
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::string(entry) + "/stat");
    std::string line;
    // A process may end between the listing and this read; it is then left out.
    if (!std::getline(stat, line)) continue;
    // The command name can itself hold spaces and parentheses, so it ends at the last ')'. From
    // "42 (a) b) S 7" come open 3 and close 8, hence the name "a) b", the state S and the parent
    // 7.
    const auto open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    processes[pid] = {parent, line.substr(open + 1, close - open - 1)};
  }
  std::vector<pid_t> found;
  for (const auto& [pid, facts] : processes) {
    // The wanted name is cut as the kernel cuts it: "WebKitWebProcess" has 16 characters and is
    // looked for as "WebKitWebProces".
    if (facts.second.rfind(name.substr(0, 15), 0) != 0) continue;
    // Climbs from the parent until it meets this test. The climb ends without a match at process 1
    // or at a parent absent from the snapshot; count() is asked before each lookup, so the lookup
    // adds no entry to the map being walked.
    for (pid_t up = facts.first; up > 1 && processes.count(up); up = processes[up].first) {
      if (up == getpid()) {
        found.push_back(pid);
        break;
      }
    }
  }
  return found;
}

// Kills the engine's processes named `name` that this test started; how many.
size_t kill_engine_processes(const std::string& name) {
  const std::vector<pid_t> pids = descendants_named(name);
  // SIGKILL cannot be caught, so the process gets no chance to say goodbye to the shell.
  for (pid_t pid : pids) kill(pid, SIGKILL);
  return pids.size();
}

// Starts `script` in the page without waiting for it: it may block the page.
void start_script(WebKitWebView* view, const std::string& script) {
  // With no callback, neither the script's result nor an error it throws comes back; tests read
  // its effects with js() afterwards.
  webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// What a view went through: titles it showed and addresses it finished loading.
struct ViewLog {
  // The handlers get this object's address, so a log must stay where it is while it is connected;
  // the fixture keeps it on the heap.
  explicit ViewLog(WebKitWebView* view) {
    connections.add(view, "notify::title", G_CALLBACK(+[](WebKitWebView* v, GParamSpec*, gpointer data) {
                      const char* title = webkit_web_view_get_title(v);
                      static_cast<ViewLog*>(data)->titles.emplace_back(title ? title : "");
                    }),
                    this);
    connections.add(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                      if (event == WEBKIT_LOAD_FINISHED) ++static_cast<ViewLog*>(data)->finished;
                    }),
                    this);
  }
  // Searches the whole history, so a title shown only briefly still counts. A test waiting for a
  // second occurrence has to clear `titles` first.
  bool saw_title_containing(const std::string& text) const {
    for (const auto& title : titles)
      if (title.find(text) != std::string::npos) return true;
    return false;
  }
  std::vector<std::string> titles;
  int finished = 0;
  // Declared last and so destroyed first, while the fields its handlers write to still exist.
  webshell::SignalConnections connections;
};

constexpr const char* kCrashTitle = "The page stopped working";

// Answers every call at once, except one tts_stop that it keeps when told to.
struct Backend {
  // Cleared by the call it holds, so later tts_stop calls are answered at once again.
  bool hold_next_stop = false;
  std::optional<webshell::AnswerChannel> held;
  // The returned handler points back at this object, which therefore has to outlive the
  // application using it.
  webshell::CommandHandler handler() {
    return [this](webshell::CommandCall& call) {
      if (call.name == "tts_stop" && hold_next_stop) {
        hold_next_stop = false;
        // Moving the channel out lets it live on after the call has returned, so the test can
        // answer once the page that asked is gone.
        held.emplace(std::move(call.answer));
        return true;
      }
      if (call.name == "tts_available")
        call.answer.resolve(true);
      else
        call.answer.resolve({{"echo", call.name}});
      return true;
    };
  }
};

// The title is part of the check in fresh_panel_loaded(), which tells this page from the crash
// page by it; change both together.
const char* const kPanel = "<!doctype html><html><head><title>panel</title></head><body><p>panel</p></body></html>";

// Keeps every pong the bridge sends to the page.
const char* const kPongs =
    "window.__pongs = []; addEventListener('message', e => {"
    "  if (e.data && e.data.type === 'korvi.tts.pong') __pongs.push(e.data); });";

// Marks the document shown now, so that a later one is known to be another.
void mark_document(WebKitWebView* view) { js(view, "window.__before = true; return 1;"); }

// A document other than the marked one has loaded the panel.
bool fresh_panel_loaded(WebKitWebView* view) {
  // Uses run_js() and tests ok() because this is polled while pages come and go: a script that
  // could not run means "not yet" here, not a failed test.
  auto result = e2e::run_js(view, "return !window.__before && document.readyState === 'complete' && "
                                  "document.title === 'panel';");
  return result.ok() && result.value() == true;
}

// The page API, the bridge and events all answer in the document shown now.
void expect_working_page(e2e::TestApp& app) {
  EXPECT_EQ(js(app.view(), "return await window.__KORVI_SHELL__.core.invoke('tts_speak', {text: 'x'});"),
            Json::parse(R"({"echo": "tts_speak"})"));
  // The listener's registration is awaited before the event is emitted, so the event cannot run
  // ahead of it. The list starts empty, and exactly one event is expected.
  js(app.view(), "window.__events = []; await window.__KORVI_SHELL__.event.listen('page:tick', "
                 "e => __events.push(e.payload)); return 1;");
  app.runtime().handle().emit("page:tick", R"({"n": 1})");
  EXPECT_TRUE(e2e::wait_until([&] { return js(app.view(), "return __events.length;") == 1; }));
  EXPECT_TRUE(e2e::wait_until([&] {
    // In a top-level page `parent` is the window itself, so the ping arrives where the bridge
    // listens. Each poll sends another ping and gives the pong 50 ms, which is why more than one
    // pong is accepted.
    return js(app.view(), "parent.postMessage({type: 'korvi.tts.ping'}, '*');"
                          "await new Promise(r => setTimeout(r, 50)); return __pongs.length > 0;") == true;
  }));
}

// Shared setup of the tests: a server, a backend that can hold an answer, the application and a
// log of its view. SetUp() only builds the application; the window appears with open(), so a test
// can serve further pages or skip the bridge by opening its own application.
class Resilience : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.serve_html("/panel", kPanel);
    app_ = std::make_unique<e2e::TestApp>(server_, backend_.handler());
  }
  void open(const std::string& path = "/panel") {
    // The bridge and the pong recorder are handed over when the window opens, not run once by the
    // test, because expect_working_page() needs both in the documents that follow a reload as
    // well.
    ASSERT_TRUE(app_->open(webshell::PageLocation::remote(server_.url(path)), "main",
                           {korvi::bridge::bridge_script(), kPongs}));
    log_ = std::make_unique<ViewLog>(app_->view());
  }
  void TearDown() override {
    // The log goes first, as it is connected to a view of the application destroyed next.
    log_.reset();
    app_.reset();
  }

  // The server and the backend come before the application, so they are destroyed after it; its
  // handler refers to the backend.
  e2e::LoopbackServer server_;
  Backend backend_;
  std::unique_ptr<e2e::TestApp> app_;
  std::unique_ptr<ViewLog> log_;
};

// Follows the two answers to a dead page process by counting requests for the panel: 1 for the
// opening, 2 after the automatic reload, still 2 after a second kill, and 3 once the button is
// clicked.
TEST_F(Resilience, AKilledPageProcessReloadsOnceAndThenWaitsForTheButton) {
  open();
  backend_.hold_next_stop = true;
  // The promise is not awaited: its answer is being held, so a script waiting for it would not
  // finish.
  js(app_->view(), "window.__KORVI_SHELL__.core.invoke('tts_stop'); return 1;");
  ASSERT_TRUE(e2e::wait_until([&] { return backend_.held.has_value(); }));

  ASSERT_GT(kill_engine_processes("WebKitWebProcess"), 0u);
  ASSERT_TRUE(e2e::wait_until([&] { return log_->saw_title_containing(kCrashTitle); }));
  ASSERT_TRUE(e2e::wait_until([&] { return server_.hits("/panel") == 2 && fresh_panel_loaded(app_->view()); }));
  // The call the ended page made has been answered for it; the handler's late answer goes nowhere.
  backend_.held->resolve("late");
  expect_working_page(*app_);

  // Stopping again within the minute: the crash page waits for its button.
  log_->titles.clear();
  // The titles were cleared just before, otherwise the first crash's title would satisfy the next
  // wait immediately.
  ASSERT_GT(kill_engine_processes("WebKitWebProcess"), 0u);
  ASSERT_TRUE(e2e::wait_until([&] { return log_->saw_title_containing(kCrashTitle); }));
  // The title can be seen before the document's content is there, so the button is waited for
  // separately.
  ASSERT_TRUE(e2e::wait_until([&] { return js(app_->view(), "return document.getElementById('retry') !== null;") == true; }));
  // Still the count from the automatic reload: the crash page is showing and the panel was not
  // requested again.
  EXPECT_EQ(server_.hits("/panel"), 2);
  js(app_->view(), "document.getElementById('retry').click(); return 1;");
  ASSERT_TRUE(e2e::wait_until([&] { return server_.hits("/panel") == 3 && fresh_panel_loaded(app_->view()); }));
  expect_working_page(*app_);
}

TEST_F(Resilience, AKilledNetworkProcessLeavesTheNextLoadAndCallWorking) {
  open();
  // The page process survives this kill, so the old document stays complete and titled "panel".
  // Without the mark it could pass for the reloaded one.
  mark_document(app_->view());
  ASSERT_GT(kill_engine_processes("WebKitNetworkProcess"), 0u);
  webkit_web_view_reload(app_->view());
  ASSERT_TRUE(e2e::wait_until([&] { return server_.hits("/panel") == 2 && fresh_panel_loaded(app_->view()); }));
  expect_working_page(*app_);
}

// The widget named `name` inside `root`, or null.
GtkWidget* find_named(GtkWidget* root, const std::string& name) {
  // The right side is a std::string, so this compares text and not pointers.
  if (gtk_widget_get_name(root) == name) return root;
  if (!GTK_IS_CONTAINER(root)) return nullptr;
  GtkWidget* found = nullptr;
  // Only the list is freed here; the widgets in it still belong to their container.
  g_autoptr(GList) children = gtk_container_get_children(GTK_CONTAINER(root));
  // Goes depth first and stops at the first match.
  for (GList* child = children; child && !found; child = child->next) found = find_named(GTK_WIDGET(child->data), name);
  return found;
}

TEST_F(Resilience, AHungPageGetsTheBarAndReloadBringsItBack) {
  open();
  // The bar is in the window from the start but hidden, so the same pointer serves for the checks
  // before, during and after the hang.
  GtkWidget* bar = find_named(GTK_WIDGET(app_->window()), webshell::UnresponsiveBar::kBarName);
  ASSERT_NE(bar, nullptr);
  EXPECT_FALSE(gtk_widget_get_visible(bar));
  start_script(app_->view(), "for (;;) {}");
  // As a user would: the engine notices a hung page when the page does not take input.
  ASSERT_TRUE(e2e::press_key(app_->view(), GDK_KEY_a));
  ASSERT_TRUE(e2e::wait_until([&] { return gtk_widget_get_visible(bar); }, 30000));
  // Answers the bar directly with its reload response instead of clicking a button.
  gtk_info_bar_response(GTK_INFO_BAR(bar), webshell::UnresponsiveBar::reload);
  ASSERT_TRUE(e2e::wait_until([&] { return server_.hits("/panel") == 2 && fresh_panel_loaded(app_->view()); }));
  EXPECT_FALSE(gtk_widget_get_visible(bar));
  expect_working_page(*app_);
}

// The page would object to closing, but its endless loop keeps the beforeunload handler from ever
// running. The close has to go through without the page's answer.
TEST_F(Resilience, AHungPageDoesNotKeepItsWindowOpen) {
  open();
  // Must come before the loop, after which the page runs no other script.
  js(app_->view(), "addEventListener('beforeunload', e => { e.preventDefault(); e.returnValue = ''; }); return 1;");
  start_script(app_->view(), "for (;;) {}");
  gtk_window_close(app_->window());
  ASSERT_TRUE(e2e::wait_until([&] { return app_->runtime().requested_exit() == 0; }));
}

// The page dialog on screen, or null.
GtkWindow* page_dialog() {
  GtkWindow* found = nullptr;
  g_autoptr(GList) toplevels = gtk_window_list_toplevels();
  for (GList* it = toplevels; it; it = it->next) {
    GtkWidget* widget = GTK_WIDGET(it->data);
    // Hidden toplevels are passed over, so a dialog counts as gone once it is no longer visible,
    // even if its widget still exists.
    if (gtk_widget_get_name(widget) == std::string(webshell::PageDialogs::kDialogName) && gtk_widget_get_visible(widget))
      found = GTK_WINDOW(widget);
  }
  return found;
}

void collect_labels(GtkWidget* root, std::string& out) {
  // Every label's text ends with a newline, so texts of neighbouring labels do not run together in
  // a search.
  if (GTK_IS_LABEL(root)) out += std::string(gtk_label_get_text(GTK_LABEL(root))) + "\n";
  if (!GTK_IS_CONTAINER(root)) return;
  g_autoptr(GList) children = gtk_container_get_children(GTK_CONTAINER(root));
  for (GList* child = children; child; child = child->next) collect_labels(GTK_WIDGET(child->data), out);
}

std::string texts_of(GtkWindow* dialog) {
  std::string out;
  collect_labels(GTK_WIDGET(dialog), out);
  return out;
}

// Objects to leaving only while the field holds text, so the same page covers both the silent and
// the asking close.
const char* const kForm =
    "<!doctype html><title>form</title><input id=f>"
    "<script>addEventListener('beforeunload', e => {"
    "  if (document.getElementById('f').value) { e.preventDefault(); e.returnValue = ''; } });</script>";

TEST_F(Resilience, ClosingWithUnsavedInputAsksAndStayIsTheDefault) {
  server_.serve_html("/form", kForm);
  open("/form");
  js(app_->view(), "document.getElementById('f').focus(); return 1;");
  // Typed as a real key press rather than set by script: engines may ignore a beforeunload
  // objection from a page the user has not interacted with.
  ASSERT_TRUE(e2e::press_key(app_->view(), GDK_KEY_a));
  ASSERT_TRUE(e2e::wait_until([&] { return js(app_->view(), "return document.getElementById('f').value;") == "a"; }));

  gtk_window_close(app_->window());
  ASSERT_TRUE(e2e::wait_until([] { return page_dialog() != nullptr; }));
  GtkWindow* dialog = page_dialog();
  EXPECT_EQ(gtk_window_get_transient_for(dialog), app_->window());
  EXPECT_TRUE(gtk_window_get_modal(dialog));
  EXPECT_EQ(gtk_window_get_title(dialog), std::string(g_get_application_name()) + " — 127.0.0.1");
  EXPECT_NE(texts_of(dialog).find("Leave this page?"), std::string::npos) << texts_of(dialog);
  gtk_window_activate_default(dialog);  // Enter
  ASSERT_TRUE(e2e::wait_until([] { return page_dialog() == nullptr; }));
  // The shell stops waiting for the page's answer to a close from a main-loop timer that
  // looks each second until the question has gone; once a timer due later has run, so has it.
  e2e::run_timers_due_within(1500);
  // Staying leaves the window, the running application and the typed text as they were.
  ASSERT_NE(app_->window(), nullptr);
  EXPECT_FALSE(app_->runtime().requested_exit().has_value());
  EXPECT_EQ(js(app_->view(), "return document.getElementById('f').value;"), "a");

  // The second close shows that a refused one does not use up the question; this time the answer
  // is to leave.
  gtk_window_close(app_->window());
  ASSERT_TRUE(e2e::wait_until([] { return page_dialog() != nullptr; }));
  gtk_dialog_response(GTK_DIALOG(page_dialog()), GTK_RESPONSE_ACCEPT);
  ASSERT_TRUE(e2e::wait_until([&] { return app_->runtime().requested_exit() == 0; }));
}

TEST_F(Resilience, WithoutAQuestionTheWindowClosesAtOnceAndAnExitNeverAsks) {
  server_.serve_html("/form", kForm);
  open();
  bool asked = false;
  gtk_window_close(app_->window());
  ASSERT_TRUE(e2e::wait_until([&] {
    // Remembers a dialog seen at any poll, since one could appear and vanish before the exit is
    // requested.
    asked = asked || page_dialog();
    return app_->runtime().requested_exit() == 0;
  }));
  EXPECT_FALSE(asked);

  // The application's own exit (after the installer started) with unsaved input on the page.
  e2e::TestApp other(server_);
  ASSERT_TRUE(other.open(webshell::PageLocation::remote(server_.url("/form"))));
  js(other.view(), "document.getElementById('f').focus(); return 1;");
  ASSERT_TRUE(e2e::press_key(other.view(), GDK_KEY_a));
  ASSERT_TRUE(e2e::wait_until([&] { return js(other.view(), "return document.getElementById('f').value;") == "a"; }));
  other.runtime().handle().exit(0);
  // Checked without waiting: the exit code is recorded by the time exit() returns.
  EXPECT_EQ(other.runtime().requested_exit(), 0);
  other.runtime().shutdown();
  // Allows half a second for a dialog to turn up. Its result is ignored because running out of
  // time is the expected outcome; the next line does the checking.
  e2e::wait_until([] { return page_dialog() != nullptr; }, 500);
  EXPECT_EQ(page_dialog(), nullptr);
}

// One dialog call with the user's reply. `expected` is what the page reads back, where a null Json
// stands for JavaScript's null, as a cancelled prompt returns.
struct DialogCase {
  const char* name;
  const char* call;   // sets window.answer
  const char* typed;  // put into the prompt's entry, if any
  int response;
  Json expected;
};

TEST_F(Resilience, AlertConfirmAndPromptAreOurDialogsAndTheirAnswersReachThePage) {
  open();
  const DialogCase cases[] = {
      {"alert", "alert('Saved'); window.answer = 'closed';", nullptr, GTK_RESPONSE_OK, "closed"},
      {"confirm ok", "window.answer = confirm('Sure?');", nullptr, GTK_RESPONSE_OK, true},
      {"confirm cancel", "window.answer = confirm('Sure?');", nullptr, GTK_RESPONSE_CANCEL, false},
      {"prompt", "window.answer = prompt('Name?', 'x');", "typed", GTK_RESPONSE_OK, "typed"},
      {"prompt cancel", "window.answer = prompt('Name?', 'x');", "typed", GTK_RESPONSE_CANCEL, nullptr},
  };
  for (const DialogCase& c : cases) {
    // Undefined marks "no answer yet". A cancelled prompt sets null, and null !== undefined holds,
    // so the wait below ends for that case too.
    js(app_->view(), "window.answer = undefined; return 1;");
    // These calls block the script until the dialog is answered, so waiting for the script here
    // would keep the test from answering.
    start_script(app_->view(), c.call);
    ASSERT_TRUE(e2e::wait_until([] { return page_dialog() != nullptr; })) << c.name;
    GtkWindow* dialog = page_dialog();
    EXPECT_EQ(gtk_window_get_title(dialog), std::string(g_get_application_name()) + " — 127.0.0.1") << c.name;
    EXPECT_EQ(gtk_window_get_transient_for(dialog), app_->window()) << c.name;
    EXPECT_NE(texts_of(dialog).find("This page says:"), std::string::npos) << c.name;
    if (c.typed) {
      GtkWidget* entry = find_named(GTK_WIDGET(dialog), webshell::PageDialogs::kEntryName);
      ASSERT_NE(entry, nullptr) << c.name;
      // The entry starts with the default text the page passed, before the test replaces it.
      EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entry)), "x") << c.name;
      gtk_entry_set_text(GTK_ENTRY(entry), c.typed);
    }
    if (c.response == GTK_RESPONSE_OK)
      gtk_window_activate_default(dialog);  // Enter
    else
      gtk_dialog_response(GTK_DIALOG(dialog), c.response);
    ASSERT_TRUE(e2e::wait_until([&] { return js(app_->view(), "return window.answer !== undefined;") == true; }))
        << c.name;
    EXPECT_EQ(js(app_->view(), "return window.answer;"), c.expected) << c.name;
  }
}

// The page wants 50 alerts. The test accepts them one by one until a dialog offers the stop
// control, which must happen within the first five.
TEST_F(Resilience, APageOpeningDialogsInALoopCanBeStopped) {
  open();
  start_script(app_->view(), "window.done = false; for (let i = 0; i < 50; i++) alert(i); window.done = true;");
  GtkWidget* stop = nullptr;
  for (int shown = 0; !stop && shown < 5; ++shown) {
    ASSERT_TRUE(e2e::wait_until([] { return page_dialog() != nullptr; }));
    GtkWindow* dialog = page_dialog();
    // Kept to recognise the next dialog, which may be up before the closing of this one is
    // noticed: alert(0) and alert(1) differ in their text.
    const std::string texts = texts_of(dialog);
    stop = find_named(GTK_WIDGET(dialog), webshell::PageDialogs::kStopName);
    if (stop) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(stop), TRUE);
    gtk_window_activate_default(dialog);
    ASSERT_TRUE(e2e::wait_until([&] { return !page_dialog() || texts_of(page_dialog()) != texts; }));
  }
  ASSERT_NE(stop, nullptr);
  // Reached only if the remaining alerts return without anyone answering them, as the test closes
  // no further dialog.
  ASSERT_TRUE(e2e::wait_until([&] { return js(app_->view(), "return window.done;") == true; }));
}

}  // namespace
