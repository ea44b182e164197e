// The browser behaviours of a shell window, in the real web view: the error page and its
// retries, new windows handed to the default browser, downloads, keys, permission
// prompts, and website data that outlives a run.
#include <gdk/gdkkeysyms.h>
#include <gio/gio.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "config/app_context.h"
#include "harness.h"
#include "test_files.h"
#include "shell/browser/downloads/download_names.h"
#include "shell/browser/downloads/downloads_area.h"
#include "shell/browser/pages/error_page.h"
#include "shell/browser/navigation/external_links.h"
#include "shell/browser/window/find_bar.h"
#include "shell/browser/window/link_bubble.h"
#include "shell/browser/navigation/link_schemes.h"
#include "shell/browser/window/shortcut_keys.h"

namespace {

using e2e::contains;
using e2e::download_row;
using e2e::env_dir;
using e2e::js;
using e2e::Json;
using e2e::lines_of;
using e2e::named_widget;
using e2e::read_text;
using e2e::wait_for_js;
using e2e::write_text;

// Counts the emissions of a signal on one object, whatever its handlers return: a handler
// that returns TRUE ends an emission before the handlers connected after it, but not before
// an emission hook.
class SignalCount {
 public:
  SignalCount(gpointer instance, const char* signal)
      : instance_(instance), signal_(g_signal_lookup(signal, G_OBJECT_TYPE(instance))),
        hook_(g_signal_add_emission_hook(
            signal_, 0,
            +[](GSignalInvocationHint*, guint, const GValue* params, gpointer data) -> gboolean {
              auto* self = static_cast<SignalCount*>(data);
              if (g_value_get_object(&params[0]) == self->instance_) ++self->count_;
              return TRUE;
            },
            this, nullptr)) {}
  ~SignalCount() { g_signal_remove_emission_hook(signal_, hook_); }
  SignalCount(const SignalCount&) = delete;
  SignalCount& operator=(const SignalCount&) = delete;
  int value() const { return count_; }

 private:
  gpointer instance_;
  guint signal_;
  gulong hook_;
  int count_ = 0;
};

// Waits until the view has no load asked for or running (a load counts from the call that
// asks for it, before the engine has started it).
bool settled(WebKitWebView* view) {
  return e2e::wait_until([&] { return !webkit_web_view_is_loading(view); });
}

// A default browser and a download folder of the test's own, in the private XDG
// directories, set up before GIO or GLib first look at them. The fake browser is also the
// default for the downloaded kinds of file, so that opening a download would be recorded.
struct Desktop {
  std::string browser_record;  // one line per address the fake browser was started with
  std::string handler_record;  // the same for the fake mail, phone, messages and maps handler
  std::string downloads;

  std::vector<std::string> opened() const { return lines_of(read_text(browser_record)); }
  std::vector<std::string> handled() const { return lines_of(read_text(handler_record)); }
  void forget() const {
    write_text(browser_record, "");
    write_text(handler_record, "");
  }
};

// Set in the environment of a run of this program in a desktop without a web browser.
constexpr const char* kNoBrowserDesktop = "KORVI_E2E_NO_BROWSER_DESKTOP";

Desktop& desktop() {
  static Desktop instance;
  return instance;
}

class DesktopEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    const std::string tmp = env_dir("TMPDIR");
    const std::string data = env_dir("XDG_DATA_HOME");
    const std::string config = env_dir("XDG_CONFIG_HOME");
    Desktop& d = desktop();
    d.browser_record = tmp + "/browser-record.txt";
    d.downloads = tmp + "/downloads here";
    d.handler_record = tmp + "/handler-record.txt";
    // A run started by NoBrowser in a desktop that the starter made, without a browser.
    if (g_getenv(kNoBrowserDesktop)) return;
    const std::string script = tmp + "/fake-browser";
    write_text(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + d.browser_record + "'; done\n");
    g_chmod(script.c_str(), 0755);
    const std::string handler = tmp + "/fake-handler";
    write_text(handler, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + d.handler_record + "'; done\n");
    g_chmod(handler.c_str(), 0755);
    write_text(data + "/applications/webshell-test-handler.desktop",
               "[Desktop Entry]\nType=Application\nName=Test handler\nExec='" + handler +
                   "' %u\nMimeType=x-scheme-handler/mailto;x-scheme-handler/tel;x-scheme-handler/sms;"
                   "x-scheme-handler/geo;x-scheme-handler/file;x-scheme-handler/ssh;x-scheme-handler/x-custom;"
                   "inode/directory;\nNoDisplay=true\n");
    write_text(data + "/applications/webshell-test-browser.desktop",
               "[Desktop Entry]\nType=Application\nName=Test browser\nExec='" + script +
                   "' %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;application/pdf;text/plain;"
                   "application/octet-stream;\nNoDisplay=true\n");
    write_text(config + "/mimeapps.list",
               "[Default Applications]\nx-scheme-handler/http=webshell-test-browser.desktop\n"
               "x-scheme-handler/https=webshell-test-browser.desktop\napplication/pdf=webshell-test-browser.desktop\n"
               "text/plain=webshell-test-browser.desktop\napplication/octet-stream=webshell-test-browser.desktop\n"
               "x-scheme-handler/mailto=webshell-test-handler.desktop\nx-scheme-handler/tel=webshell-test-handler.desktop\n"
               "x-scheme-handler/sms=webshell-test-handler.desktop\nx-scheme-handler/geo=webshell-test-handler.desktop\n"
               "x-scheme-handler/file=webshell-test-handler.desktop\nx-scheme-handler/ssh=webshell-test-handler.desktop\n"
               "x-scheme-handler/x-custom=webshell-test-handler.desktop\n"
               "inode/directory=webshell-test-handler.desktop\n");
    write_text(config + "/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"" + d.downloads + "\"\n");
    g_reload_user_special_dirs_cache();
  }
};

[[maybe_unused]] const auto* const kDesktop = ::testing::AddGlobalTestEnvironment(new DesktopEnvironment);

// Has the fake browser started with one more address and waits until it has: the desktop starts
// the handlers of the window's addresses in the order the window hands them over, so anything
// handed over before has arrived by then.
void open_last_address(WebKitWebView* view, const std::string& address) {
  const std::size_t before = desktop().opened().size();
  e2e::press_key(view, GDK_KEY_Shift_L);  // each address the page hands over needs a press of its own
  js(view, "window.open('" + address + "'); return null;");
  EXPECT_TRUE(e2e::wait_until([&] { return desktop().opened().size() > before && desktop().opened().back() == address; }))
      << read_text(desktop().browser_record);
}

const char* kSettle =
    "const settle = p => p.then(value => ({value}), error => ({error: String(error)}));";

// Serves pages on one given loopback port, as a panel server that comes back would.
class FixedPortServer {
 public:
  FixedPortServer(const FixedPortServer&) = delete;
  FixedPortServer& operator=(const FixedPortServer&) = delete;
  explicit FixedPortServer(int port) : server_(soup_server_new(nullptr, nullptr)) {
    soup_server_add_handler(
        server_, nullptr,
        +[](SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data) {
          auto* self = static_cast<FixedPortServer*>(data);
          self->hits_++;
          auto page = self->pages_.find(path);
          if (page == self->pages_.end()) {
            soup_server_message_set_status(message, 404, nullptr);
            return;
          }
          soup_server_message_set_status(message, 200, nullptr);
          soup_server_message_set_response(message, "text/html", SOUP_MEMORY_COPY, page->second.data(),
                                           page->second.size());
        },
        this, nullptr);
    GError* error = nullptr;
    if (!soup_server_listen_local(server_, port, SOUP_SERVER_LISTEN_IPV4_ONLY, &error))
      g_error("cannot listen on port %d: %s", port, error->message);
  }
  ~FixedPortServer() {
    soup_server_disconnect(server_);
    g_object_unref(server_);
  }
  void serve_html(const std::string& path, const std::string& html) { pages_[path] = html; }
  int hits() const { return hits_; }

 private:
  SoupServer* server_;
  std::map<std::string, std::string> pages_;
  int hits_ = 0;
};

// A shell admitting a loopback port on which nothing listens yet.
struct AppOnClosedPort {
  std::unique_ptr<e2e::LoopbackServer> gone = std::make_unique<e2e::LoopbackServer>();
  e2e::TestApp app{*gone};
  int port = gone->port();
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
  AppOnClosedPort() { gone.reset(); }
};

constexpr const char* kPanel = "<!doctype html><title>panel</title><p id=panel>the panel</p>";

// What the error page shows, read from its document.
Json error_page_facts(WebKitWebView* view) {
  return js(view,
            "const retry = document.getElementById('retry');"
            "const main = document.querySelector('main');"
            "return {href: location.href, origin: origin, retry: retry ? retry.getAttribute('href') : null,"
            "        text: document.body.innerText, title: document.title,"
            "        background: main ? getComputedStyle(main).backgroundColor : null};");
}

bool showing_error_page(WebKitWebView* view) {
  return wait_for_js(view, "document.querySelector('main[role=alert]') !== null");
}

TEST(ErrorPage, RefusedConnectionShowsItAndRetryLoadsThePanel) {
  AppOnClosedPort closed;
  const std::string panel = closed.url("/panel");
  ASSERT_TRUE(closed.app.open(webshell::PageLocation::remote(panel)));
  WebKitWebView* view = closed.app.view();
  ASSERT_TRUE(showing_error_page(view));

  const Json facts = error_page_facts(view);
  EXPECT_EQ(facts["retry"], panel);
  EXPECT_EQ(facts["href"], "about:blank");
  EXPECT_EQ(facts["origin"], "null");
  const std::string text = facts["text"];
  EXPECT_NE(text.find("صفحه بارگذاری نشد"), std::string::npos) << text;
  EXPECT_NE(text.find("The page could not be loaded"), std::string::npos) << text;
  EXPECT_NE(text.find("The server refused the connection."), std::string::npos) << text;
  EXPECT_LT(text.find("صفحه بارگذاری نشد"), text.find("The page could not be loaded")) << "Persian comes first";
  EXPECT_NE(text.find(panel), std::string::npos);
  EXPECT_EQ(facts["background"], "rgb(255, 255, 255)");
  // The window still names the address that failed.
  EXPECT_EQ(webkit_web_view_get_uri(view), panel);

  // The error page is not the panel: the panel's port is admitted, the error page is not.
  EXPECT_EQ(js(view, std::string(kSettle) + "return await settle(window.__KORVI_SHELL__.core.invoke('tts_stop'));"),
            Json({{"error", "Command tts_stop not allowed by ACL"}}));
  EXPECT_TRUE(closed.app.calls().empty());

  FixedPortServer back(closed.port);
  back.serve_html("/panel", kPanel);
  js(view, "document.getElementById('retry').click(); return null;");
  ASSERT_TRUE(wait_for_js(view, "document.getElementById('panel') !== null"));
  EXPECT_EQ(js(view, "return location.href;"), panel);
  EXPECT_EQ(js(view, std::string(kSettle) + "return await settle(window.__KORVI_SHELL__.core.invoke('tts_stop'));"),
            Json({{"value", {{"echo", "tts_stop"}}}}));
}

TEST(ErrorPage, ReloadsByItselfWhenTheNetworkComesBack) {
  AppOnClosedPort closed;
  const std::string panel = closed.url("/panel");
  ASSERT_TRUE(closed.app.open(webshell::PageLocation::remote(panel)));
  ASSERT_TRUE(showing_error_page(closed.app.view()));

  FixedPortServer back(closed.port);
  back.serve_html("/panel", kPanel);
  ASSERT_TRUE(settled(closed.app.view()));
  // A network that goes away does not reload; nothing retries before the network returns.
  // The shell answers a network change from a main-loop timer that lets routes settle, far
  // shorter than this one; a reload it had started would then be running or done.
  g_signal_emit_by_name(g_network_monitor_get_default(), "network-changed", FALSE);
  e2e::run_timers_due_within(1500);
  ASSERT_TRUE(settled(closed.app.view()));
  EXPECT_EQ(back.hits(), 0);
  g_signal_emit_by_name(g_network_monitor_get_default(), "network-changed", TRUE);
  ASSERT_TRUE(wait_for_js(closed.app.view(), "document.getElementById('panel') !== null"));
  EXPECT_EQ(back.hits(), 1);
}

TEST(ErrorPage, UnknownHostIsNamedAndServerErrorPagesStayAsSent) {
  e2e::LoopbackServer server;
  e2e::LoopbackServer::Page missing;
  missing.status = 404;
  missing.body = "<!doctype html><p id=server>the server's own 404</p>";
  server.serve("/missing", missing);
  e2e::TestApp app(server);
  ASSERT_TRUE(app.open(webshell::PageLocation::remote(server.url("/missing"))));
  EXPECT_TRUE(wait_for_js(app.view(), "document.getElementById('server') !== null"));
  EXPECT_EQ(js(app.view(), "return location.href;"), server.url("/missing"));

  webkit_web_view_load_uri(app.view(), "http://no-such-host.invalid/panel");
  ASSERT_TRUE(showing_error_page(app.view()));
  const std::string text = error_page_facts(app.view())["text"];
  EXPECT_NE(text.find("نشانی سرور پیدا نشد"), std::string::npos) << text;
  EXPECT_NE(text.find("The server's address could not be found."), std::string::npos) << text;
}

// A server whose certificate nobody vouches for.
constexpr const char* kSelfSignedPem = R"(-----BEGIN CERTIFICATE-----
MIIBgDCCASWgAwIBAgIULdMji69ub1jtReY2laGfhTpGYGowCgYIKoZIzj0EAwIw
FDESMBAGA1UEAwwJbG9jYWxob3N0MCAXDTI2MTIzMTA2MTEyMVoYDzIxMjYxMjA3
MDYxMTIxWjAUMRIwEAYDVQQDDAlsb2NhbGhvc3QwWTATBgcqhkjOPQIBBggqhkjO
PQMBBwNCAARAiNqH8wes9mtbPehFJPDfNIITLU/wvpDcL6PYO24rtZgJskbozprk
UoRczJ2+NHLblGXUBiazZSnvh8tZaSkuo1MwUTAdBgNVHQ4EFgQUHwA1rKy9TWYV
DOs2ZdbpoHoyfIcwHwYDVR0jBBgwFoAUHwA1rKy9TWYVDOs2ZdbpoHoyfIcwDwYD
VR0TAQH/BAUwAwEB/zAKBggqhkjOPQQDAgNJADBGAiEAp5mk7+LFx1QcyjNYyINK
ENFYd3KJSknucL/zZXujZTsCIQCEGdCh5K3t60w1RkLe/u9yo4NASVN5dDz4YRsb
7GJBng==
-----END CERTIFICATE-----
-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgjs0Ls2kTB/uD/bRz
dMs95cH0Xp8QkrUdhj72BkomrIahRANCAARAiNqH8wes9mtbPehFJPDfNIITLU/w
vpDcL6PYO24rtZgJskbozprkUoRczJ2+NHLblGXUBiazZSnvh8tZaSku
-----END PRIVATE KEY-----
)";

TEST(ErrorPage, CertificateProblemIsShownAndNeverBypassed) {
  GError* error = nullptr;
  GTlsCertificate* certificate = g_tls_certificate_new_from_pem(kSelfSignedPem, -1, &error);
  ASSERT_NE(certificate, nullptr) << error->message;
  SoupServer* tls = soup_server_new("tls-certificate", certificate, nullptr);
  g_object_unref(certificate);
  int requests = 0;
  soup_server_add_handler(
      tls, nullptr,
      +[](SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer data) {
        ++*static_cast<int*>(data);
        soup_server_message_set_status(message, 200, nullptr);
        soup_server_message_set_response(message, "text/html", SOUP_MEMORY_STATIC, "<p id=secret>in</p>", 19);
      },
      &requests, nullptr);
  ASSERT_TRUE(soup_server_listen_local(tls, 0, SoupServerListenOptions(SOUP_SERVER_LISTEN_IPV4_ONLY |
                                                                        SOUP_SERVER_LISTEN_HTTPS),
                                       &error))
      << error->message;
  GSList* uris = soup_server_get_uris(tls);
  const std::string url = "https://127.0.0.1:" + std::to_string(g_uri_get_port(static_cast<GUri*>(uris->data))) + "/";
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));

  e2e::LoopbackServer server;
  e2e::TestApp app(server);
  ASSERT_TRUE(app.open(webshell::PageLocation::remote(url)));
  ASSERT_TRUE(showing_error_page(app.view()));
  std::string text = error_page_facts(app.view())["text"];
  EXPECT_NE(text.find("security certificate was not accepted"), std::string::npos) << text;
  EXPECT_NE(text.find("it is not issued by a trusted authority"), std::string::npos) << text;
  EXPECT_NE(text.find("گواهی امنیتی سرور پذیرفته نشد"), std::string::npos) << text;
  EXPECT_NE(text.find("cannot be bypassed"), std::string::npos) << text;

  // Trying again meets the same refusal: no exception was made for the certificate. The try
  // is seen to fail (as a certificate problem, or as a handshake that broke off), and the
  // error page it brings has finished loading, before looking.
  SignalCount certificate_failures(app.view(), "load-failed-with-tls-errors");
  SignalCount other_failures(app.view(), "load-failed");
  auto failed_tries = [&] { return certificate_failures.value() + other_failures.value(); };
  js(app.view(), "document.getElementById('retry').click(); return null;");
  ASSERT_TRUE(e2e::wait_until([&] { return failed_tries() > 0; }));
  ASSERT_TRUE(settled(app.view()));
  ASSERT_TRUE(showing_error_page(app.view()));
  // This key goes through the X server as a core event, which never reaches the window, so
  // nothing happens that could be waited for; the page is looked at as it is.
  gtk_test_widget_send_key(GTK_WIDGET(app.view()), GDK_KEY_F5, GdkModifierType(0));
  ASSERT_TRUE(showing_error_page(app.view()));
  EXPECT_EQ(requests, 0);
  soup_server_disconnect(tls);
  g_object_unref(tls);
}

TEST(NewWindows, WebAddressesGoToTheDefaultBrowserAndTheWindowStays) {
  e2e::LoopbackServer server;
  server.serve_html("/links", R"(<!doctype html>
    <a id=blank target=_blank href="https://example.invalid/from-link?a=1&b=2">blank</a>
    <a id=ftp target=_blank href="ftp://example.invalid/file">ftp</a>
    <a id=file target=_blank href="file:///etc/passwd">file</a>
    <a id=mail target=_blank href="mailto:someone@example.invalid">mail</a>)");
  desktop().forget();
  e2e::TestApp app(server);
  ASSERT_TRUE(app.open(webshell::PageLocation::remote(server.url("/links"))));
  WebKitWebView* view = app.view();
  const guint toplevels = g_list_length(gtk_window_list_toplevels());
  js(view, "window.marker = 'still here'; return null;");

  // Refused first, so that anything they started would have been recorded by the end.
  js(view, "for (const id of ['ftp', 'file', 'mail']) document.getElementById(id).click();"
           "window.open('data:text/html,<p>x'); window.open('about:blank'); return null;");
  e2e::press_key(view, GDK_KEY_Shift_L);
  js(view, "document.getElementById('blank').click(); return null;");
  ASSERT_TRUE(e2e::wait_until([] { return !desktop().opened().empty(); }));
  e2e::press_key(view, GDK_KEY_Shift_L);
  js(view, "return window.open('http://example.invalid/from-open') === null;");
  ASSERT_TRUE(e2e::wait_until([] { return desktop().opened().size() >= 2; }));
  open_last_address(view, "http://example.invalid/last");
  EXPECT_EQ(desktop().opened(), (std::vector<std::string>{"https://example.invalid/from-link?a=1&b=2",
                                                          "http://example.invalid/from-open",
                                                          "http://example.invalid/last"}));

  EXPECT_EQ(js(view, "return [location.href, window.marker];"), Json({server.url("/links"), "still here"}));
  EXPECT_EQ(g_list_length(gtk_window_list_toplevels()), toplevels);
}

std::string shown_status(GtkWindow* window);

// The fake handler takes every scheme here, so only the shell's rule decides what reaches it.
TEST(Links, DesktopAddressesGoToTheirHandlerOthersAreRefusedAndThePanelStays) {
  e2e::LoopbackServer server;
  server.serve_html("/links", R"html(<!doctype html><meta charset=utf-8>
    <a id=file href="file:///etc/hostname">file</a>
    <a id=ssh href="ssh://host.invalid">ssh</a>
    <a id=custom href="x-custom:thing">custom</a>
    <a id=mail href="mailto:someone@example.invalid?subject=hi">mail</a>
    <a id=tel href="tel:+98-21-5555">tel</a>
    <button id=sms onclick="location.href = 'sms:+1555'">sms</button>
    <button id=geo onclick="window.location.assign('GEO:35.7,51.4')">geo</button>)html");
  // Navigations of the page's own, with no user action behind them.
  server.serve_html("/unprompted", R"html(<!doctype html><meta charset=utf-8><p id=here>here</p><script>
    location.href = 'mailto:unasked@example.invalid';
    setTimeout(() => { location.href = 'x-custom:unasked'; }, 200);
  </script>)html");
  desktop().forget();
  e2e::TestApp app(server);
  ASSERT_TRUE(app.open(webshell::PageLocation::remote(server.url("/links"))));
  WebKitWebView* view = app.view();
  js(view, "window.marker = 'still here'; return null;");

  // Refused first, so that anything they started would have been recorded by the end. The
  // engine itself drops a web page's file: link before any policy is asked, without a notice.
  js(view, "document.getElementById('file').click(); return null;");
  for (const char* id : {"ssh", "custom"}) {
    js(view, std::string("document.getElementById('") + id + "').click(); return null;");
    const std::string kind = std::string(id) == "custom" ? "x-custom:" : "ssh:";
    EXPECT_TRUE(e2e::wait_until([&] { return contains(shown_status(app.window()), "cannot be opened here (" + kind + ")"); }))
        << id << ": " << shown_status(app.window());
  }
  for (const char* id : {"mail", "tel", "sms", "geo"}) {
    e2e::press_key(view, GDK_KEY_Shift_L);
    js(view, std::string("document.getElementById('") + id + "').click(); return null;");
  }
  ASSERT_TRUE(e2e::wait_until([] { return desktop().handled().size() >= 4; })) << desktop().handled().size();
  // Each launch is a handler process of its own, so they may arrive in any order.
  std::vector<std::string> handled = desktop().handled();
  std::sort(handled.begin(), handled.end());
  EXPECT_EQ(handled, (std::vector<std::string>{"geo:35.7,51.4", "mailto:someone@example.invalid?subject=hi",
                                               "sms:+1555", "tel:+98-21-5555"}));
  EXPECT_EQ(js(view, "return [location.href, window.marker];"), Json({server.url("/links"), "still here"}));
  EXPECT_EQ(desktop().opened(), std::vector<std::string>{});

  desktop().forget();
  ASSERT_TRUE(app.open(webshell::PageLocation::remote(server.url("/unprompted")), "second"));
  ASSERT_TRUE(e2e::wait_until([&] { return contains(shown_status(app.window("second")), "(x-custom:)"); }))
      << shown_status(app.window("second"));
  EXPECT_EQ(js(app.view("second"), "return [location.href, document.getElementById('here') !== null];"),
            Json({server.url("/unprompted"), true}));
  EXPECT_EQ(desktop().handled(), std::vector<std::string>{});
}

// The status strip's text and those of the download rows, when they show.
std::string shown_status(GtkWindow* window) {
  std::string found;
  std::function<void(GtkWidget*)> walk = [&](GtkWidget* widget) {
    if (GTK_IS_LABEL(widget) && (g_strcmp0(gtk_widget_get_name(widget), "webshell-status") == 0 ||
                                 g_strcmp0(gtk_widget_get_name(widget), webshell::DownloadsArea::kStatusName) == 0)) {
      GtkWidget* revealer = gtk_widget_get_ancestor(widget, GTK_TYPE_REVEALER);
      if (revealer && gtk_revealer_get_reveal_child(GTK_REVEALER(revealer)) && gtk_widget_is_visible(widget))
        found += std::string(found.empty() ? "" : "\n") + gtk_label_get_text(GTK_LABEL(widget));
    }
    if (GTK_IS_CONTAINER(widget))
      gtk_container_forall(
          GTK_CONTAINER(widget), +[](GtkWidget* child, gpointer data) { (*static_cast<decltype(walk)*>(data))(child); },
          &walk);
  };
  walk(GTK_WIDGET(window));
  return found;
}

// The user presses a key in the window (a lone Shift), as before asking for a download.
void press_a_key(GtkWindow* window) {
  GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
  event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(window))));
  event->key.keyval = GDK_KEY_Shift_L;
  event->key.time = GDK_CURRENT_TIME;
  gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
  gtk_widget_event(GTK_WIDGET(window), event);
  gdk_event_free(event);
}

TEST(Downloads, LandInTheDownloadFolderWithoutReplacingAnything) {
  e2e::LoopbackServer server;
  e2e::LoopbackServer::Page report;
  report.body = "the new report";
  report.content_type = "application/pdf";
  report.headers["Content-Disposition"] = "attachment; filename=\"report.pdf\"";
  server.serve("/files/report", report);
  e2e::LoopbackServer::Page plain;
  plain.body = "plain words";
  plain.content_type = "text/plain";
  server.serve("/files/plain", plain);
  server.serve_html("/offer", R"(<!doctype html>
    <a id=report href="/files/report">report</a>
    <a id=escape download="../../escape.txt" href="/files/plain">escape</a>
    <a id=hidden download=".profile" href="/files/plain">hidden</a>)");

  const std::string folder = desktop().downloads;
  write_text(folder + "/report.pdf", "an older report");
  desktop().forget();
  e2e::TestApp app(server);
  ASSERT_TRUE(app.open(webshell::PageLocation::remote(server.url("/offer"))));
  WebKitWebView* view = app.view();

  press_a_key(app.window());
  js(view, "document.getElementById('report').click(); return null;");
  const std::string saved = folder + "/report (1).pdf";
  ASSERT_TRUE(e2e::wait_until([&] { return contains(shown_status(app.window()), "Saved report (1).pdf"); }))
      << shown_status(app.window());
  EXPECT_EQ(read_text(saved), "the new report");
  EXPECT_EQ(read_text(folder + "/report.pdf"), "an older report");
  EXPECT_TRUE(contains(shown_status(app.window()), "\u2068report (1).pdf\u2069 در \u2068" + folder + "\u2069 ذخیره شد"))
      << shown_status(app.window());
  GStatBuf info;
  ASSERT_EQ(g_stat(saved.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0111, 0u) << "a download is never made executable";

  press_a_key(app.window());
  js(view, "document.getElementById('report').click(); return null;");
  ASSERT_TRUE(e2e::wait_until([&] { return contains(shown_status(app.window()), "Saved report (2).pdf"); }));

  press_a_key(app.window());
  js(view, "document.getElementById('escape').click(); return null;");
  ASSERT_TRUE(e2e::wait_until([&] { return contains(shown_status(app.window()), "Saved escape.txt"); }));
  EXPECT_EQ(read_text(folder + "/escape.txt"), "plain words");
  g_autofree gchar* parent = g_path_get_dirname(folder.c_str());
  EXPECT_FALSE(g_file_test((std::string(parent) + "/escape.txt").c_str(), G_FILE_TEST_EXISTS));

  press_a_key(app.window());
  js(view, "document.getElementById('hidden').click(); return null;");
  ASSERT_TRUE(e2e::wait_until([&] { return contains(shown_status(app.window()), "Saved profile"); }));
  EXPECT_EQ(read_text(folder + "/profile"), "plain words");

  // The page stays; the download did not turn into an error page or a navigation, and
  // nothing was opened.
  EXPECT_EQ(js(view, "return location.href;"), server.url("/offer"));
  open_last_address(view, "http://example.invalid/after-the-downloads");
  EXPECT_EQ(desktop().opened(), std::vector<std::string>{"http://example.invalid/after-the-downloads"});
}

// A page saves a file only right after a user action in the window, one file per action,
// whether its own script or a frame of any origin starts the download.
TEST(Downloads, NeedAUserActionEachAndAreRefusedWithANoticeOtherwise) {
  e2e::LoopbackServer server;
  const char* blob_download = R"(<!doctype html><script>
    window.save = name => {
      const link = document.createElement('a');
      link.href = URL.createObjectURL(new Blob(['from ' + name]));
      link.download = name;
      document.body.appendChild(link);
      link.click();
    };
    if (location.hash) addEventListener('load', () => save(location.hash.slice(1)));
  </script><body></body>)";
  server.serve_html("/offer", blob_download);
  e2e::TestApp app(server);
  ASSERT_TRUE(app.open(webshell::PageLocation::remote(server.url("/offer"))));
  WebKitWebView* view = app.view();
  const std::string folder = desktop().downloads;
  const auto saved = [&](const std::string& name) { return g_file_test((folder + "/" + name).c_str(), G_FILE_TEST_EXISTS); };
  const auto refused = [&](const std::string& name) {
    return e2e::wait_until([&] { return contains(shown_status(app.window()), "Refused to download " + name); });
  };

  // Unasked: refused with a notice, nothing saved.
  js(view, "save('unasked.txt'); return null;");
  ASSERT_TRUE(refused("unasked.txt")) << shown_status(app.window());
  EXPECT_TRUE(contains(shown_status(app.window()), "\u2068unasked.txt\u2069 رد شد"));
  EXPECT_FALSE(saved("unasked.txt"));

  // One action, two downloads in a row: the first is saved, the second refused.
  press_a_key(app.window());
  js(view, "save('first.txt'); return null;");
  ASSERT_TRUE(e2e::wait_until([&] { return contains(shown_status(app.window()), "Saved first.txt"); }))
      << shown_status(app.window());
  js(view, "save('second.txt'); return null;");
  ASSERT_TRUE(refused("second.txt")) << shown_status(app.window());
  EXPECT_FALSE(saved("second.txt"));

  // A frame, of another origin and of the page's own, is held to the same rule.
  for (const std::string& frame : {server.other_origin_url("/offer#framed.txt"), server.url("/offer#own.txt")}) {
    const std::string name = frame.substr(frame.find('#') + 1);
    js(view, "const f = document.createElement('iframe'); f.src = " + Json(frame).dump() +
                 "; document.body.appendChild(f); return null;");
    ASSERT_TRUE(refused(name)) << shown_status(app.window());
    EXPECT_FALSE(saved(name));
  }
  EXPECT_TRUE(saved("first.txt"));
}

// The engine saves under the chosen name plus a suffix of its own while the transfer runs;
// a name at the limit must still leave room for it.
TEST(Downloads, ALongSuggestedNameIsSavedCut) {
  const std::string persian_stem = []{ std::string s; for (int i = 0; i < 80; ++i) s += "گ"; return s; }();
  e2e::LoopbackServer server;
  e2e::LoopbackServer::Page plain;
  plain.body = "long named";
  plain.content_type = "text/plain";
  server.serve("/files/long", plain);
  server.serve_html("/offer", "<!doctype html><meta charset=utf-8><a id=long download='" + std::string(300, 'n') +
                                  ".txt' href='/files/long'>long</a><a id=wide download='" + persian_stem +
                                  ".txt' href='/files/long'>wide</a>");
  e2e::TestApp app(server);
  ASSERT_TRUE(app.open(webshell::PageLocation::remote(server.url("/offer"))));
  for (const auto& [id, suggested] : {std::pair<std::string, std::string>{"long", std::string(300, 'n') + ".txt"},
                                      {"wide", persian_stem + ".txt"}}) {
    const std::string name = webshell::sanitise_download_name(suggested);
    EXPECT_LE(name.size(), webshell::kDownloadNameLimit);
    press_a_key(app.window());
    js(app.view(), "document.getElementById('" + id + "').click(); return null;");
    ASSERT_TRUE(e2e::wait_until([&] {
      const std::string shown = shown_status(app.window());
      return contains(shown, "Saved " + name) || contains(shown, "failed");
    })) << id << ": " << shown_status(app.window());
    EXPECT_FALSE(contains(shown_status(app.window()), "failed")) << shown_status(app.window());
    EXPECT_EQ(read_text(desktop().downloads + "/" + name), "long named") << id;
  }
}

// Answers every request with `reply` (headers of a large file and a few bytes of it) and
// hangs up. Each connection is served on a thread of its own: the engine may open a
// connection that it sends nothing on.
class BrokenDownloadServer {
 public:
  BrokenDownloadServer(const BrokenDownloadServer&) = delete;
  BrokenDownloadServer& operator=(const BrokenDownloadServer&) = delete;
  explicit BrokenDownloadServer(std::string reply)
      : reply_(std::move(reply)), service_(g_threaded_socket_service_new(4)) {
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
    GSocketAddress* bound = nullptr;
    GError* error = nullptr;
    if (!g_socket_listener_add_address(G_SOCKET_LISTENER(service_), address, G_SOCKET_TYPE_STREAM,
                                       G_SOCKET_PROTOCOL_TCP, nullptr, &bound, &error))
      g_error("cannot listen: %s", error->message);
    port_ = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
    g_object_unref(bound);
    g_object_unref(address);
    g_object_unref(loopback);
    g_signal_connect(service_, "run",
                     G_CALLBACK(+[](GThreadedSocketService*, GSocketConnection* connection, GObject*, gpointer data) {
                       char request[4096];
                       g_input_stream_read(g_io_stream_get_input_stream(G_IO_STREAM(connection)), request,
                                           sizeof request, nullptr, nullptr);
                       const std::string& reply = static_cast<BrokenDownloadServer*>(data)->reply_;
                       g_output_stream_write_all(g_io_stream_get_output_stream(G_IO_STREAM(connection)), reply.data(),
                                                 reply.size(), nullptr, nullptr, nullptr);
                       g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
                       return TRUE;
                     }),
                     this);
    g_socket_service_start(service_);
  }
  ~BrokenDownloadServer() {
    g_socket_service_stop(service_);
    g_socket_listener_close(G_SOCKET_LISTENER(service_));
    g_object_unref(service_);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/broken"; }

 private:
  const std::string reply_;
  GSocketService* service_;
  int port_ = 0;
};

TEST(Downloads, ATransferCutShortIsShownAsFailedAndLeavesNoFile) {
  const std::string headers =
      "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
      "Content-Disposition: attachment; filename=\"broken.bin\"\r\nConnection: close\r\n";
  for (const std::string& cut : {std::string("Content-Length: 1000000\r\n\r\n0123456789"),
                                 std::string("Transfer-Encoding: chunked\r\n\r\n100000\r\n0123456789")}) {
    BrokenDownloadServer broken(headers + cut);
    e2e::LoopbackServer server;
    server.serve_html("/offer", "<!doctype html><a id=broken href='" + broken.url() + "'>broken</a>");
    e2e::TestApp app(server);
    ASSERT_TRUE(app.open(webshell::PageLocation::remote(server.url("/offer"))));
    press_a_key(app.window());
    js(app.view(), "document.getElementById('broken').click(); return null;");
    ASSERT_TRUE(e2e::wait_until([&] { return contains(shown_status(app.window()), "Downloading broken.bin failed"); }))
        << cut << " showed: " << shown_status(app.window());
    EXPECT_TRUE(contains(shown_status(app.window()), "دریافت \u2068broken.bin\u2069 ناموفق بود")) << shown_status(app.window());
    EXPECT_FALSE(g_file_test((desktop().downloads + "/broken.bin").c_str(), G_FILE_TEST_EXISTS)) << cut;
    EXPECT_EQ(js(app.view(), "return location.href;"), server.url("/offer"));
  }
}

bool fullscreen(GtkWindow* window) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  return surface && (gdk_window_get_state(surface) & GDK_WINDOW_STATE_FULLSCREEN);
}

// Delivers a key press and release to the view as GDK hands events to GTK. (Events sent
// through the X server as core events never reach a GTK 3 program that uses XInput 2.)
void press(WebKitWebView* view, guint keyval, GdkModifierType mods = GdkModifierType(0)) {
  ASSERT_TRUE(e2e::press_key(view, keyval, mods));
}

TEST(Keys, ReloadZoomFullScreenAndPrint) {
  e2e::LoopbackServer server;
  server.serve_html("/keys", "<!doctype html><p>keys</p>");
  e2e::TestApp app(server);
  ASSERT_TRUE(app.open(webshell::PageLocation::remote(server.url("/keys"))));
  WebKitWebView* view = app.view();
  ASSERT_TRUE(e2e::wait_until([&] { return gtk_window_is_active(app.window()); }));

  struct Reload {
    guint keyval;
    GdkModifierType mods;
  };
  int hits = server.hits("/keys");
  for (const Reload& r : {Reload{GDK_KEY_F5, GdkModifierType(0)}, Reload{GDK_KEY_r, GDK_CONTROL_MASK},
                          Reload{GDK_KEY_R, GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK)}}) {
    js(view, "window.before = true; return null;");
    press(view, r.keyval, r.mods);
    ASSERT_TRUE(e2e::wait_until([&] { return server.hits("/keys") == hits + 1; })) << gdk_keyval_name(r.keyval);
    ASSERT_TRUE(wait_for_js(view, "window.before === undefined && document.readyState === 'complete'"));
    ++hits;
  }

  struct Zoom {
    guint keyval;
    GdkModifierType mods;
    double level;
  };
  for (const Zoom& z : {Zoom{GDK_KEY_equal, GDK_CONTROL_MASK, 1.1},
                        Zoom{GDK_KEY_plus, GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK), 1.25},
                        Zoom{GDK_KEY_minus, GDK_CONTROL_MASK, 1.1}, Zoom{GDK_KEY_0, GDK_CONTROL_MASK, 1.0},
                        Zoom{GDK_KEY_minus, GDK_CONTROL_MASK, 0.9}, Zoom{GDK_KEY_0, GDK_CONTROL_MASK, 1.0}}) {
    press(view, z.keyval, z.mods);
    EXPECT_TRUE(e2e::wait_until([&] { return std::abs(webkit_web_view_get_zoom_level(view) - z.level) < 1e-6; }, 3000))
        << gdk_keyval_name(z.keyval) << " gave " << webkit_web_view_get_zoom_level(view);
  }

  press(view, GDK_KEY_F11);
  EXPECT_TRUE(e2e::wait_until([&] { return fullscreen(app.window()); }));
  press(view, GDK_KEY_F11);
  EXPECT_TRUE(e2e::wait_until([&] { return !fullscreen(app.window()); }));

  // The print dialog runs its own loop; a timer inside that loop records and closes it.
  struct Seen {
    bool dialog = false;
  } seen;
  const guint closer = g_timeout_add(
      200,
      +[](gpointer data) -> gboolean {
        GList* windows = gtk_window_list_toplevels();
        for (GList* w = windows; w; w = w->next) {
          if (g_strcmp0(G_OBJECT_TYPE_NAME(w->data), "GtkPrintUnixDialog") == 0 && gtk_widget_get_visible(GTK_WIDGET(w->data))) {
            static_cast<Seen*>(data)->dialog = true;
            gtk_dialog_response(GTK_DIALOG(w->data), GTK_RESPONSE_CANCEL);
          }
        }
        g_list_free(windows);
        return G_SOURCE_CONTINUE;
      },
      &seen);
  press(view, GDK_KEY_p, GDK_CONTROL_MASK);
  EXPECT_TRUE(e2e::wait_until([&] { return seen.dialog; }));
  g_source_remove(closer);
}

TEST(Keys, ReloadOnTheErrorPageTriesTheFailedAddressAgain) {
  AppOnClosedPort closed;
  const std::string panel = closed.url("/panel");
  ASSERT_TRUE(closed.app.open(webshell::PageLocation::remote(panel)));
  ASSERT_TRUE(showing_error_page(closed.app.view()));
  FixedPortServer back(closed.port);
  back.serve_html("/panel", kPanel);
  press(closed.app.view(), GDK_KEY_F5);
  ASSERT_TRUE(wait_for_js(closed.app.view(), "document.getElementById('panel') !== null"));
  EXPECT_EQ(js(closed.app.view(), "return location.href;"), panel);
}

// Dialogs that ask for a permission, shown now.
std::vector<GtkWidget*> prompts() { return e2e::shown_windows_named("webshell-permission-prompt"); }

std::string prompt_text(GtkWidget* dialog) {
  gchar* primary = nullptr;
  gchar* secondary = nullptr;
  g_object_get(dialog, "text", &primary, "secondary-text", &secondary, nullptr);
  std::string text = std::string(primary ? primary : "") + "\n" + (secondary ? secondary : "");
  g_free(primary);
  g_free(secondary);
  return text;
}

constexpr const char* kAskNotifications = "return await Notification.requestPermission();";
constexpr const char* kAskLocation =
    "return await new Promise(r => navigator.geolocation.getCurrentPosition(() => r('position'),"
    "                                                                      e => r('error ' + e.code)));";
constexpr const char* kQueryBoth =
    "return [(await navigator.permissions.query({name: 'notifications'})).state,"
    "        (await navigator.permissions.query({name: 'geolocation'})).state];";

TEST(Permissions, AnOriginOutsideThePermissionTableIsRefusedWithoutAPrompt) {
  e2e::LoopbackServer server;
  server.serve_html("/ask", "<!doctype html><p>ask</p>");
  e2e::TestApp app(server);
  ASSERT_TRUE(app.open(webshell::PageLocation::remote(server.other_origin_url("/ask"))));
  const guint toplevels = g_list_length(gtk_window_list_toplevels());
  EXPECT_EQ(js(app.view(), kAskNotifications), "denied");
  EXPECT_EQ(js(app.view(), kAskLocation), "error 1");
  EXPECT_EQ(js(app.view(), kQueryBoth), Json({"denied", "denied"}));
  // The page had its answers only after the shell decided each request, which is when a
  // prompt would have been put up.
  EXPECT_TRUE(prompts().empty());
  EXPECT_EQ(g_list_length(gtk_window_list_toplevels()), toplevels);
}

TEST(Permissions, AnAdmittedOriginIsAskedOnceAndTheAnswerIsKept) {
  e2e::LoopbackServer server;
  server.serve_html("/ask", "<!doctype html><p>ask</p>");
  e2e::TestApp app(server);
  ASSERT_TRUE(app.open(webshell::PageLocation::remote(server.url("/ask"))));
  WebKitWebView* view = app.view();
  const std::string origin = "http://127.0.0.1:" + std::to_string(server.port());
  EXPECT_EQ(js(view, kQueryBoth), Json({"prompt", "prompt"}));

  struct Ask {
    const char* script;
    const char* wording;
    int response;
    const char* outcome;
  };
  for (const Ask& ask : {Ask{kAskNotifications, "wants to show you notifications", GTK_RESPONSE_ACCEPT, "granted"},
                         Ask{kAskLocation, "wants to know your location", GTK_RESPONSE_REJECT, "error 1"}}) {
    js(view, std::string("window.outcome = undefined; (async () => { ") + ask.script +
                 " })().then(v => { window.outcome = v; }); return null;");
    ASSERT_TRUE(e2e::wait_until([] { return prompts().size() == 1; })) << ask.wording;
    const std::string text = prompt_text(prompts()[0]);
    EXPECT_TRUE(contains(text, origin + " " + ask.wording)) << text;
    EXPECT_TRUE(contains(text, origin + "\u2069 می\u200cخواهد")) << text;
    gtk_dialog_response(GTK_DIALOG(prompts()[0]), ask.response);
    ASSERT_TRUE(wait_for_js(view, "window.outcome !== undefined"));
    EXPECT_EQ(js(view, "return window.outcome;"), ask.outcome);
    EXPECT_TRUE(e2e::wait_until([] { return prompts().empty(); }));
  }

  // A new document of the same origin gets the kept answers without being asked.
  webkit_web_view_reload(view);
  ASSERT_TRUE(e2e::wait_for_load(view));
  EXPECT_EQ(js(view, kAskNotifications), "granted");
  EXPECT_EQ(js(view, kAskLocation), "error 1");
  EXPECT_EQ(js(view, kQueryBoth), Json({"granted", "denied"}));
  EXPECT_TRUE(prompts().empty());
}

// Only the top-level admitted document's own origin has answers: a frame of an admitted
// origin inside a document of another origin is denied when it asks and when it queries.
TEST(Permissions, AFrameIsDeniedWhateverItsOrigin) {
  e2e::LoopbackServer server;
  server.serve_html("/frame", R"(<!doctype html><script>
    (async () => {
      const query = name => navigator.permissions.query({name}).then(s => s.state, e => 'threw ' + e.name);
      const states = [await query('geolocation'),
                      await Notification.requestPermission()];
      parent.postMessage({states}, '*');
    })();
  </script>)");
  server.serve_html("/top", "<!doctype html><script>window.states = null;"
                            "addEventListener('message', e => { window.states = e.data.states; });</script>"
                            "<iframe src='" + server.url("/frame") + "'></iframe>");
  e2e::TestApp app(server);
  ASSERT_TRUE(app.open(webshell::PageLocation::remote(server.other_origin_url("/top"))));
  ASSERT_TRUE(wait_for_js(app.view(), "window.states !== null"));
  EXPECT_EQ(js(app.view(), "return window.states;"), Json({"denied", "denied"}));
  EXPECT_TRUE(prompts().empty());
}

TEST(WebsiteData, ACookieSetInOneRunIsThereInTheNext) {
  e2e::LoopbackServer server;
  e2e::LoopbackServer::Page set;
  set.body = "<!doctype html><p>set</p>";
  set.headers["Set-Cookie"] = "kept=across-runs; Max-Age=86400; Path=/";
  server.serve("/set", set);
  server.serve_html("/read", "<!doctype html><p>read</p>");
  {
    e2e::TestApp first(server);
    ASSERT_TRUE(first.open(webshell::PageLocation::remote(server.url("/set"))));
    EXPECT_EQ(js(first.view(), "return document.cookie;"), "kept=across-runs");
  }
  e2e::TestApp second(server);
  ASSERT_TRUE(second.open(webshell::PageLocation::remote(server.url("/read"))));
  EXPECT_EQ(js(second.view(), "return document.cookie;"), "kept=across-runs");
}

// Presses and releases pointer button `button` in the middle of the view.
void click_centre(WebKitWebView* view, guint button) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(view));
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(surface));
  for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->button.window = GDK_WINDOW(g_object_ref(surface));
    event->button.time = GDK_CURRENT_TIME;
    event->button.button = button;
    event->button.x = gtk_widget_get_allocated_width(GTK_WIDGET(view)) / 2.0;
    event->button.y = gtk_widget_get_allocated_height(GTK_WIDGET(view)) / 2.0;
    gdk_event_set_device(event, gdk_seat_get_pointer(seat));
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
}

// Moves the pointer over the view, to the middle of its width and `height_share` down.
void move_pointer(WebKitWebView* view, double height_share) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(view));
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(surface));
  GdkEvent* event = gdk_event_new(GDK_MOTION_NOTIFY);
  event->motion.window = GDK_WINDOW(g_object_ref(surface));
  event->motion.time = GDK_CURRENT_TIME;
  event->motion.x = gtk_widget_get_allocated_width(GTK_WIDGET(view)) / 2.0;
  event->motion.y = gtk_widget_get_allocated_height(GTK_WIDGET(view)) * height_share;
  gdk_event_set_device(event, gdk_seat_get_pointer(seat));
  gtk_main_do_event(event);
  gdk_event_free(event);
}

TEST(FindInPage, CountsMatchesStepsAndClosesWithEscape) {
  e2e::LoopbackServer server;
  server.serve_html("/text", "<!doctype html><p>apple Apple pear</p><p>an apple a day</p>");
  e2e::TestApp app(server);
  ASSERT_TRUE(app.open(webshell::PageLocation::remote(server.url("/text"))));
  ASSERT_TRUE(wait_for_js(app.view(), "document.readyState === 'complete'"));
  ASSERT_TRUE(e2e::wait_until([&] { return gtk_window_is_active(app.window()); }));
  press(app.view(), GDK_KEY_f, GDK_CONTROL_MASK);
  GtkWidget* entry = named_widget(GTK_WIDGET(app.window()), webshell::FindBar::kEntryName);
  GtkWidget* count = named_widget(GTK_WIDGET(app.window()), webshell::FindBar::kCountName);
  ASSERT_TRUE(entry && count);
  ASSERT_TRUE(e2e::wait_until([&] { return gtk_widget_has_focus(entry) && gtk_widget_is_visible(entry); }));

  struct Case {
    const char* text;
    const char* shown;
  };
  for (const Case& c : {Case{"apple", "موارد: \u2068۳\u2069 · Matches: 3"}, Case{"PEAR", "موارد: \u2068۱\u2069 · Matches: 1"},
                        Case{"plum", "موردی پیدا نشد · No matches"}}) {
    gtk_entry_set_text(GTK_ENTRY(entry), c.text);
    EXPECT_TRUE(e2e::wait_until([&] { return g_strcmp0(gtk_label_get_text(GTK_LABEL(count)), c.shown) == 0; }))
        << c.text << " showed " << gtk_label_get_text(GTK_LABEL(count));
  }
  gtk_entry_set_text(GTK_ENTRY(entry), "apple");
  ASSERT_TRUE(e2e::wait_until([&] { return g_str_has_suffix(gtk_label_get_text(GTK_LABEL(count)), "Matches: 3"); }));
  // Enter and Shift+Enter step through the matches without leaving the bar.
  // Key events go to the focused widget, the bar's text.
  press(app.view(), GDK_KEY_Return);
  press(app.view(), GDK_KEY_Return, GDK_SHIFT_MASK);
  EXPECT_TRUE(gtk_widget_has_focus(entry));
  press(app.view(), GDK_KEY_Escape);
  EXPECT_TRUE(e2e::wait_until([&] { return !gtk_widget_is_visible(entry) && gtk_widget_has_focus(GTK_WIDGET(app.view())); }));
}

TEST(History, KeysAndSideButtonsGoBackAndForward) {
  e2e::LoopbackServer server;
  server.serve_html("/one", "<!doctype html><a id=next href='/two'>two</a>");
  server.serve_html("/two", "<!doctype html><p>two</p>");
  e2e::TestApp app(server);
  ASSERT_TRUE(app.open(webshell::PageLocation::remote(server.url("/one"))));
  WebKitWebView* view = app.view();
  ASSERT_TRUE(wait_for_js(view, "document.getElementById('next')"));
  js(view, "document.getElementById('next').click(); return null;");
  ASSERT_TRUE(wait_for_js(view, "location.pathname === '/two'"));

  struct Case {
    const char* how;
    std::function<void()> act;
    const char* path;
  };
  ASSERT_TRUE(e2e::wait_until([&] { return gtk_window_is_active(app.window()); }));
  const std::vector<Case> cases{
      {"Alt+Left", [&] { press(view, GDK_KEY_Left, GDK_MOD1_MASK); }, "/one"},
      {"Alt+Right", [&] { press(view, GDK_KEY_Right, GDK_MOD1_MASK); }, "/two"},
      {"back button", [&] { click_centre(view, 8); }, "/one"},
      {"forward button", [&] { click_centre(view, 9); }, "/two"},
  };
  for (const Case& c : cases) {
    c.act();
    EXPECT_TRUE(wait_for_js(view, std::string("location.pathname === '") + c.path + "'")) << c.how;
  }
}

TEST(WindowKeys, CtrlWAndCtrlQCloseTheWindow) {
  e2e::LoopbackServer server;
  server.serve_html("/page", "<!doctype html><p>page</p>");
  for (guint key : {GDK_KEY_w, GDK_KEY_q}) {
    e2e::TestApp app(server);
    ASSERT_TRUE(app.open(webshell::PageLocation::remote(server.url("/page"))));
    ASSERT_TRUE(e2e::wait_until([&] { return gtk_window_is_active(app.window()); }));
    press(app.view(), key, GDK_CONTROL_MASK);
    EXPECT_TRUE(e2e::wait_until([&] { return app.window() == nullptr; })) << gdk_keyval_name(key);
  }
}

// Right-clicks the middle of the view and returns the menu the engine shows, as the user
// sees it; `actions` gets the engine's items' actions.
GtkWidget* context_menu_at_centre(WebKitWebView* view, std::vector<WebKitContextMenuAction>& actions) {
  const gulong recorder = g_signal_connect_after(
      view, "context-menu",
      G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer data) {
        auto* seen = static_cast<std::vector<WebKitContextMenuAction>*>(data);
        for (GList* at = webkit_context_menu_get_items(menu); at; at = at->next)
          seen->push_back(webkit_context_menu_item_get_stock_action(static_cast<WebKitContextMenuItem*>(at->data)));
        return FALSE;
      }),
      &actions);
  click_centre(view, 3);
  GtkWidget* shown = nullptr;
  e2e::wait_until([&] {
    GList* windows = gtk_window_list_toplevels();
    for (GList* at = windows; at; at = at->next) {
      GtkWidget* child = gtk_bin_get_child(GTK_BIN(at->data));
      if (child && GTK_IS_MENU(child) && gtk_widget_get_mapped(child)) shown = child;
    }
    g_list_free(windows);
    return shown != nullptr;
  });
  g_signal_handler_disconnect(view, recorder);
  return shown;
}

GtkWidget* menu_item_labelled(GtkWidget* menu, const std::string& label) {
  GtkWidget* found = nullptr;
  GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList* at = items; at; at = at->next)
    if (GTK_IS_MENU_ITEM(at->data) && g_strcmp0(gtk_menu_item_get_label(GTK_MENU_ITEM(at->data)), label.c_str()) == 0)
      found = GTK_WIDGET(at->data);
  g_list_free(items);
  return found;
}

TEST(ContextMenu, LinksOpenInTheBrowserAndNothingOpensAWindowOrTheInspector) {
  e2e::LoopbackServer server;
  server.serve_html("/links", R"(<!doctype html><style>body{margin:0} a{display:block;height:100vh}</style>
    <a target=_blank href="https://example.invalid/off-site">off-site</a>)");
  desktop().forget();
  e2e::TestApp app(server);
  ASSERT_TRUE(app.open(webshell::PageLocation::remote(server.url("/links"))));
  ASSERT_TRUE(wait_for_js(app.view(), "document.readyState === 'complete'"));
  std::vector<WebKitContextMenuAction> actions;
  GtkWidget* menu = context_menu_at_centre(app.view(), actions);
  ASSERT_TRUE(menu);
  auto has = [&](WebKitContextMenuAction action) { return std::count(actions.begin(), actions.end(), action) > 0; };
  EXPECT_TRUE(has(WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD));
  EXPECT_TRUE(has(WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK));
  for (WebKitContextMenuAction gone : {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW, WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK,
                                       WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT})
    EXPECT_FALSE(has(gone)) << gone;

  GtkWidget* open = menu_item_labelled(menu, "باز کردن پیوند در مرورگر · Open Link in the Browser");
  ASSERT_TRUE(open);
  gtk_menu_item_activate(GTK_MENU_ITEM(open));
  gtk_menu_shell_deactivate(GTK_MENU_SHELL(menu));
  EXPECT_TRUE(e2e::wait_until([] { return desktop().opened() == std::vector<std::string>{"https://example.invalid/off-site"}; }))
      << desktop().opened().size();
  EXPECT_EQ(js(app.view(), "return location.pathname;"), "/links");
}

}  // namespace

namespace {

TEST(LinkBubble, ShowsTheAddressUnderThePointerAndHidesOffTheLink) {
  e2e::LoopbackServer server;
  server.serve_html("/links", R"(<!doctype html><style>body{margin:0} a{display:block;height:50vh}</style>
    <a href="https://example.invalid/hovered?x=1">link</a><p>text</p>)");
  e2e::TestApp app(server);
  ASSERT_TRUE(app.open(webshell::PageLocation::remote(server.url("/links"))));
  ASSERT_TRUE(wait_for_js(app.view(), "document.readyState === 'complete'"));
  GtkWidget* bubble = named_widget(GTK_WIDGET(app.window()), webshell::LinkBubble::kLabelName);
  ASSERT_TRUE(bubble);
  struct Case {
    double height_share;  // where the pointer goes, down the view
    const char* shown;    // null: no bubble
  };
  for (const Case& c : {Case{0.25, "https://example.invalid/hovered?x=1"}, Case{0.75, nullptr}}) {
    move_pointer(app.view(), c.height_share);
    EXPECT_TRUE(e2e::wait_until([&] {
      return c.shown ? gtk_widget_is_visible(bubble) && g_strcmp0(gtk_label_get_text(GTK_LABEL(bubble)), c.shown) == 0
                     : !gtk_widget_is_visible(bubble);
    })) << c.height_share;
  }
}

}  // namespace

namespace {

TEST(DownloadsArea, OneRowEachOpenOnlyForDocumentsAndAClosingButton) {
  struct Case {
    const char* name;
    std::string body;
    bool opens;
  };
  const std::vector<Case> cases{
      {"minutes.pdf", "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<<>>\nendobj\n", true},
      {"notes.txt", "plain words\n", true},
      {"install.sh", "#!/bin/sh\necho hello\n", false},
      {"launcher.desktop", "[Desktop Entry]\nType=Application\nExec=sh\nName=x\n", false},
      {"program", std::string("\x7f" "ELF\x02\x01\x01").append(64, '\0'), false},
  };
  e2e::LoopbackServer server;
  std::string links;
  for (const Case& c : cases) {
    e2e::LoopbackServer::Page file;
    file.body = c.body;
    file.content_type = "application/octet-stream";
    file.headers["Content-Disposition"] = std::string("attachment; filename=\"") + c.name + "\"";
    server.serve(std::string("/files/") + c.name, file);
    links += std::string("<a id='") + c.name + "' href='/files/" + c.name + "'>x</a>";
  }
  server.serve_html("/offer", "<!doctype html>" + links);
  for (const Case& c : cases) g_unlink((desktop().downloads + "/" + c.name).c_str());
  desktop().forget();
  e2e::TestApp app(server);
  ASSERT_TRUE(app.open(webshell::PageLocation::remote(server.url("/offer"))));
  for (const Case& c : cases) {
    press_a_key(app.window());
    js(app.view(), std::string("document.getElementById('") + c.name + "').click(); return null;");
    ASSERT_TRUE(e2e::wait_until([&] { return contains(shown_status(app.window()), std::string("Saved ") + c.name); }))
        << shown_status(app.window());
  }
  for (const Case& c : cases) {
    GtkWidget* row = download_row(GTK_WIDGET(app.window()), c.name);
    ASSERT_TRUE(row) << c.name;
    EXPECT_TRUE(named_widget(row, webshell::DownloadsArea::kShowName)) << c.name;
    EXPECT_EQ(named_widget(row, webshell::DownloadsArea::kOpenName) != nullptr, c.opens) << c.name;
  }
  gtk_button_clicked(GTK_BUTTON(named_widget(download_row(GTK_WIDGET(app.window()), "minutes.pdf"),
                                             webshell::DownloadsArea::kOpenName)));
  // The desktop hands the file to the program it names for such files (the test's handler of
  // file addresses, or the one for PDF documents).
  EXPECT_TRUE(e2e::wait_until([&] {
    std::vector<std::string> started = desktop().opened();
    for (const std::string& line : desktop().handled()) started.push_back(line);
    return started.size() == 1 && g_str_has_suffix(started[0].c_str(), "minutes.pdf");
  })) << read_text(desktop().browser_record) << read_text(desktop().handler_record);

  gtk_button_clicked(GTK_BUTTON(named_widget(GTK_WIDGET(app.window()), webshell::DownloadsArea::kCloseName)));
  EXPECT_EQ(shown_status(app.window()), "");
  EXPECT_FALSE(download_row(GTK_WIDGET(app.window()), "minutes.pdf")) << "finished rows go with the area";
}

}  // namespace

namespace {

TEST(Permissions, PromptsComeOneAtATimeAndAnswersOutliveTheWindowUntilForgotten) {
  e2e::LoopbackServer server;
  server.serve_html("/ask", "<!doctype html><style>body{margin:0;height:100vh}</style><p>ask</p>");
  const std::string origin = "http://127.0.0.1:" + std::to_string(server.port());
  const std::string file = env_dir("XDG_DATA_HOME") + "/" +
                           korvi::config::build_app_context(korvi::config::product_context_options()).identity.identifier +
                           "/permissions.json";
  {
    e2e::TestApp app(server);
    ASSERT_TRUE(app.open(webshell::PageLocation::remote(server.url("/ask"))));
    SignalCount requests(app.view(), "permission-request");
    js(app.view(), std::string("window.outcomes = []; for (const ask of [async () => { ") + kAskNotifications +
                       " }, async () => { " + kAskLocation + " }]) ask().then(v => window.outcomes.push(v)); return null;");
    for (int response : {GTK_RESPONSE_ACCEPT, GTK_RESPONSE_REJECT}) {
      ASSERT_TRUE(e2e::wait_until([] { return prompts().size() == 1; }));
      // Both questions have reached the shell, and it has dealt with each as it came.
      ASSERT_TRUE(e2e::wait_until([&] { return requests.value() == 2; }));
      ASSERT_EQ(prompts().size(), 1u) << "the second question waits for the first";
      EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(prompts()[0])));
      gtk_dialog_response(GTK_DIALOG(prompts()[0]), response);
    }
    ASSERT_TRUE(wait_for_js(app.view(), "window.outcomes.length === 2"));
  }
  const Json saved = Json::parse(read_text(file));
  EXPECT_EQ(saved.value(origin + " notifications", Json()), true);
  EXPECT_EQ(saved.value(origin + " geolocation", Json()), false);

  // The next run knows the answers, until the page's context menu forgets them.
  e2e::TestApp app(server);
  ASSERT_TRUE(app.open(webshell::PageLocation::remote(server.url("/ask"))));
  EXPECT_EQ(js(app.view(), kAskNotifications), "granted");
  EXPECT_EQ(js(app.view(), kAskLocation), "error 1");
  EXPECT_TRUE(prompts().empty());
  ASSERT_TRUE(e2e::wait_until([&] { return gtk_window_is_active(app.window()); }));
  std::vector<WebKitContextMenuAction> actions;
  GtkWidget* menu = context_menu_at_centre(app.view(), actions);
  ASSERT_TRUE(menu);
  GtkWidget* forget = menu_item_labelled(menu, "فراموش کردن پاسخ\u200cهای اجازهٔ این سایت · Forget This Site's Permission Answers");
  ASSERT_TRUE(forget);
  gtk_menu_item_activate(GTK_MENU_ITEM(forget));
  gtk_menu_shell_deactivate(GTK_MENU_SHELL(menu));
  EXPECT_TRUE(e2e::wait_until([&] {
    const Json left = Json::parse(read_text(file));
    return !left.contains(origin + " notifications") && !left.contains(origin + " geolocation");
  })) << read_text(file);
  webkit_web_view_reload(app.view());
  ASSERT_TRUE(e2e::wait_for_load(app.view()));
  js(app.view(), std::string("(async () => { ") + kAskLocation + " })(); return null;");
  EXPECT_TRUE(e2e::wait_until([] { return prompts().size() == 1; })) << "asked again";
  if (!prompts().empty()) gtk_dialog_response(GTK_DIALOG(prompts()[0]), GTK_RESPONSE_REJECT);
}

}  // namespace

namespace {

TEST(Zoom, TheLevelOfAnOriginOutlivesTheWindowAndChangesAreShown) {
  e2e::LoopbackServer server;
  server.serve_html("/page", "<!doctype html><p>page</p>");
  {
    e2e::TestApp app(server);
    ASSERT_TRUE(app.open(webshell::PageLocation::remote(server.url("/page"))));
    ASSERT_TRUE(e2e::wait_until([&] { return gtk_window_is_active(app.window()); }));
    press(app.view(), GDK_KEY_equal, GDK_CONTROL_MASK);
    EXPECT_TRUE(e2e::wait_until([&] { return contains(shown_status(app.window()), "بزرگ\u200cنمایی: \u2068۱۱۰٪\u2069\nZoom: 110%"); }))
        << shown_status(app.window());
    press(app.view(), GDK_KEY_F11);
    EXPECT_TRUE(e2e::wait_until([&] { return contains(shown_status(app.window()), "Press F11 to leave full screen"); }))
        << shown_status(app.window());
  }
  e2e::TestApp app(server);
  ASSERT_TRUE(app.open(webshell::PageLocation::remote(server.url("/page"))));
  EXPECT_TRUE(e2e::wait_until([&] { return std::abs(webkit_web_view_get_zoom_level(app.view()) - 1.1) < 0.001; }));
  // Another origin keeps the default.
  webkit_web_view_load_uri(app.view(), server.other_origin_url("/page").c_str());
  ASSERT_TRUE(wait_for_js(app.view(), "location.hostname === 'localhost'"));
  EXPECT_DOUBLE_EQ(webkit_web_view_get_zoom_level(app.view()), 1.0);
}

}  // namespace

namespace {

TEST(ErrorPage, ARefusingServerIsTriedAgainByItselfAfterACountdown) {
  AppOnClosedPort closed;
  ASSERT_TRUE(closed.app.open(webshell::PageLocation::remote(closed.url("/panel"))));
  WebKitWebView* view = closed.app.view();
  ASSERT_TRUE(showing_error_page(view));
  EXPECT_EQ(js(view, "return [...document.querySelectorAll('.countdown')].map(c => c.textContent);"),
            Json({"۵", "5"}));
  EXPECT_EQ(js(view, "return document.body.innerText.includes('network comes back');"), false)
      << "nothing waits for the network here";
  ASSERT_TRUE(wait_for_js(view, "document.querySelector('[lang=en] .countdown').textContent === '4'"));

  FixedPortServer back(closed.port);
  back.serve_html("/panel", kPanel);
  EXPECT_TRUE(wait_for_js(view, "document.getElementById('panel') !== null"));
}

}  // namespace

namespace {

// A desktop file manager on the session bus (org.freedesktop.FileManager1), served from a
// thread of its own so that it answers even while the window's main loop is busy. It
// records the addresses it is asked to show; it refuses them, or holds the call until
// `answer` (as a slow file manager would).
class FakeFileManager {
 public:
  FakeFileManager(const FakeFileManager&) = delete;
  FakeFileManager& operator=(const FakeFileManager&) = delete;
  enum class Reply { held, refused };

  explicit FakeFileManager(Reply reply) : reply_(reply), thread_([this] { serve(); }) {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return ready_state_ != 0; });
    if (ready_state_ < 0) ADD_FAILURE() << "the fake file manager did not get its bus name";
  }
  ~FakeFileManager() {
    answer();
    g_main_loop_quit(loop_);
    thread_.join();
  }

  std::vector<std::string> asked() const {
    std::lock_guard lock(mutex_);
    return asked_;
  }
  // Answers the held call: the items are shown.
  void answer() {
    std::lock_guard lock(mutex_);
    if (held_) g_dbus_method_invocation_return_value(held_, nullptr);
    held_ = nullptr;
  }

 private:
  void serve() {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    loop_ = g_main_loop_new(context, FALSE);
    g_autoptr(GDBusConnection) bus = g_dbus_connection_new_for_address_sync(
        g_getenv("DBUS_SESSION_BUS_ADDRESS"),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    g_autoptr(GDBusNodeInfo) node = g_dbus_node_info_new_for_xml(
        "<node><interface name='org.freedesktop.FileManager1'><method name='ShowItems'>"
        "<arg type='as' name='uris' direction='in'/><arg type='s' name='startup' direction='in'/>"
        "</method></interface></node>",
        nullptr);
    static const GDBusInterfaceVTable vtable{
        +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
            GDBusMethodInvocation* invocation, gpointer data) {
          auto* self = static_cast<FakeFileManager*>(data);
          std::lock_guard lock(self->mutex_);
          g_autoptr(GVariant) uris = g_variant_get_child_value(parameters, 0);
          for (gsize i = 0; i < g_variant_n_children(uris); ++i) {
            g_autoptr(GVariant) uri = g_variant_get_child_value(uris, i);
            self->asked_.emplace_back(g_variant_get_string(uri, nullptr));
          }
          if (self->reply_ == Reply::refused)
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed", "refused");
          else
            self->held_ = invocation;
        },
        nullptr, nullptr, {}};
    guint object = bus ? g_dbus_connection_register_object(bus, "/org/freedesktop/FileManager1", node->interfaces[0],
                                                            &vtable, this, nullptr, nullptr)
                       : 0;
    guint name = 0;
    if (object) {
      name = g_bus_own_name_on_connection(
          bus, "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_NONE,
          +[](GDBusConnection*, const gchar*, gpointer data) { static_cast<FakeFileManager*>(data)->ready(1); },
          +[](GDBusConnection*, const gchar*, gpointer data) { static_cast<FakeFileManager*>(data)->ready(-1); }, this,
          nullptr);
      g_main_loop_run(loop_);
      g_bus_unown_name(name);
      g_dbus_connection_unregister_object(bus, object);
    } else {
      ready(-1);
    }
    if (bus) g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_main_context_pop_thread_default(context);
    g_main_loop_unref(loop_);
    g_main_context_unref(context);
  }
  void ready(int state) {
    std::lock_guard lock(mutex_);
    if (ready_state_ == 0) ready_state_ = state;
    ready_.notify_all();
  }

  const Reply reply_;
  GMainLoop* loop_ = nullptr;
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  int ready_state_ = 0;  // 1: the name is ours; -1: it is not
  std::vector<std::string> asked_;
  GDBusMethodInvocation* held_ = nullptr;
  std::thread thread_;  // last: starts once the rest is there
};

// Downloads `name` through a link of the page and returns its row in the downloads area.
GtkWidget* download_through_page(e2e::TestApp& app, const std::string& name) {
  press_a_key(app.window());
  js(app.view(), "const a = document.createElement('a'); a.href = '/files/" + name +
                     "'; document.body.append(a); a.click(); return null;");
  if (!e2e::wait_until([&] { return contains(shown_status(app.window()), "Saved " + name); })) return nullptr;
  return download_row(GTK_WIDGET(app.window()), name);
}

void serve_download(e2e::LoopbackServer& server, const std::string& name, const std::string& body) {
  e2e::LoopbackServer::Page file;
  file.body = body;
  file.content_type = "application/octet-stream";
  file.headers["Content-Disposition"] = "attachment; filename=\"" + name + "\"";
  server.serve("/files/" + name, file);
}

TEST(DownloadsArea, ShowInFolderAsksTheFileManagerWithoutWaitingAndOpensTheFolderWithoutOne) {
  struct Case {
    const char* name;
    std::optional<FakeFileManager::Reply> manager;  // none: no file manager on the bus
    bool folder_opens;
  };
  const std::vector<Case> cases{{"shown.txt", FakeFileManager::Reply::held, false},
                                {"refused.txt", FakeFileManager::Reply::refused, true},
                                {"alone.txt", std::nullopt, true}};
  e2e::LoopbackServer server;
  for (const Case& c : cases) serve_download(server, c.name, "words\n");
  server.serve_html("/offer", "<!doctype html><p>offer</p>");
  e2e::TestApp app(server);
  ASSERT_TRUE(app.open(webshell::PageLocation::remote(server.url("/offer"))));
  desktop().forget();
  // The folders opened so far: one too many, late or not, shows in a later case.
  std::vector<std::string> folders;
  for (const Case& c : cases) {
    g_unlink((desktop().downloads + "/" + c.name).c_str());
    GtkWidget* row = download_through_page(app, c.name);
    ASSERT_TRUE(row) << c.name << ": " << shown_status(app.window());
    std::optional<FakeFileManager> manager;
    if (c.manager) manager.emplace(*c.manager);
    gtk_button_clicked(GTK_BUTTON(named_widget(row, webshell::DownloadsArea::kShowName)));
    if (manager) {
      // The click came back before the file manager was even asked: nothing waits for it.
      EXPECT_EQ(manager->asked(), std::vector<std::string>{}) << c.name;
      g_autofree gchar* file_uri = g_filename_to_uri((desktop().downloads + "/" + c.name).c_str(), nullptr, nullptr);
      ASSERT_TRUE(e2e::wait_until([&] { return !manager->asked().empty(); })) << c.name;
      EXPECT_EQ(manager->asked(), std::vector<std::string>{file_uri}) << c.name;
      // A file manager slow to answer leaves the window working.
      EXPECT_EQ(js(app.view(), "return document.querySelector('p').textContent;"), "offer") << c.name;
      manager->answer();
    }
    if (c.folder_opens) {
      folders.push_back(desktop().downloads);  // the desktop hands a local folder over by its path
      EXPECT_TRUE(e2e::wait_until([&] { return desktop().handled().size() >= folders.size(); })) << c.name;
    }
    EXPECT_EQ(desktop().handled(), folders) << c.name;
  }
}

}  // namespace

#include "child_process.h"

namespace {

// Runs the one test `name` of this program in a child process with the data and settings in
// `home`, the same screen and session bus, and `env` added; it must run and pass.
void run_this_program_in(const std::string& home, const std::string& name, std::map<std::string, std::string> env) {
  g_mkdir_with_parents((home + "/data").c_str(), 0700);
  g_mkdir_with_parents((home + "/config").c_str(), 0700);
  g_mkdir_with_parents((home + "/tmp").c_str(), 0700);
  env["XDG_DATA_HOME"] = home + "/data";
  env["XDG_CONFIG_HOME"] = home + "/config";
  env["TMPDIR"] = home + "/tmp";
  const std::string results = home + "/results.json";
  g_unlink(results.c_str());
  g_autofree gchar* self = g_file_read_link("/proc/self/exe", nullptr);
  ASSERT_TRUE(self);
  e2e::ChildProcess run({self, "--gtest_filter=" + name, "--gtest_output=json:" + results}, env);
  const std::optional<e2e::ExitStatus> status = run.wait(120000);
  ASSERT_TRUE(status && status->exited) << run.standard_error();
  EXPECT_EQ(status->code, 0) << run.standard_error();
  // It ran, rather than finding nothing to run or skipping.
  const Json report = Json::parse(read_text(results), nullptr, false);
  ASSERT_TRUE(report.is_object()) << read_text(results);
  EXPECT_EQ(report.value("tests", 0), 1);
  EXPECT_EQ(report.value("failures", -1), 0);
  EXPECT_EQ(report["testsuites"][0]["testsuite"][0].value("result", ""), "COMPLETED");
}

// Runs in the desktop without a browser that NoBrowser.AnOffSiteLinkShowsItsAddressInTheWindow
// starts this program in; elsewhere there is a browser and the test has nothing to do.
TEST(NoBrowser, InADesktopWithoutOne) {
  if (!g_getenv(kNoBrowserDesktop)) GTEST_SKIP() << "runs in a desktop of its own";
  for (const char* scheme : {"http", "https"}) {
    g_autoptr(GAppInfo) browser = g_app_info_get_default_for_uri_scheme(scheme);
    ASSERT_FALSE(browser) << scheme << " opens in " << g_app_info_get_id(browser);
  }
  const std::string address = "https://example.invalid/elsewhere?page=2";
  e2e::LoopbackServer server;
  server.serve_html("/links", "<!doctype html><a id=off target=_blank href='" + address + "'>off-site</a>");
  e2e::TestApp app(server);
  ASSERT_TRUE(app.open(webshell::PageLocation::remote(server.url("/links"))));
  const guint toplevels = g_list_length(gtk_window_list_toplevels());
  e2e::press_key(app.view(), GDK_KEY_Shift_L);
  js(app.view(), "document.getElementById('off').click(); return null;");
  ASSERT_TRUE(e2e::wait_until([&] { return contains(shown_status(app.window()), address); }))
      << shown_status(app.window());
  // In every language of the window.
  const webshell::UiTexts& texts = e2e::product_texts();
  for (std::size_t i = 0; i < texts.count(); ++i) {
    const std::string line =
        texts.format(i, N_("No web browser is set up to open %s. The address is on the clipboard."), {address});
    EXPECT_TRUE(contains(shown_status(app.window()), line)) << line;
  }
  g_autofree gchar* copied = gtk_clipboard_wait_for_text(gtk_widget_get_clipboard(GTK_WIDGET(app.view()), GDK_SELECTION_CLIPBOARD));
  EXPECT_STREQ(copied, address.c_str());
  EXPECT_EQ(js(app.view(), "return location.href;"), server.url("/links"));
  EXPECT_EQ(g_list_length(gtk_window_list_toplevels()), toplevels);
}

TEST(NoBrowser, AnOffSiteLinkShowsItsAddressInTheWindow) {
  if (g_getenv(kNoBrowserDesktop)) GTEST_SKIP() << "the desktop without a browser is this one";
  // The same screen and session bus, but data and settings of its own, in which no program
  // opens web addresses: the system's browsers are removed from the schemes by name.
  const std::string home = env_dir("TMPDIR") + "/no-browser";
  std::string removed;
  for (const char* scheme : {"http", "https"}) {
    const std::string type = std::string("x-scheme-handler/") + scheme;
    removed += type + "=";
    GList* browsers = g_app_info_get_all_for_type(type.c_str());
    for (GList* at = browsers; at; at = at->next) removed += std::string(g_app_info_get_id(G_APP_INFO(at->data))) + ";";
    g_list_free_full(browsers, g_object_unref);
    removed += "\n";
  }
  write_text(home + "/config/mimeapps.list", "[Removed Associations]\n" + removed);
  run_this_program_in(home, "NoBrowser.InADesktopWithoutOne", {{kNoBrowserDesktop, "1"}});
}

}  // namespace

namespace {

// Resizes the window to the narrowest size the window is laid out for and waits for it.
bool make_small(GtkWindow* window) {
  gtk_window_resize(window, 480, 360);
  return e2e::wait_until([&] {
    return gtk_widget_get_allocated_width(GTK_WIDGET(window)) == 480 &&
           gtk_widget_get_allocated_height(GTK_WIDGET(window)) == 360;
  });
}

// Whether `widget` shows whole inside its window.
bool inside_window(GtkWidget* widget) {
  GtkWidget* window = gtk_widget_get_toplevel(widget);
  int x = 0, y = 0;
  if (!gtk_widget_is_drawable(widget) || !gtk_widget_translate_coordinates(widget, window, 0, 0, &x, &y)) return false;
  const int width = gtk_widget_get_allocated_width(widget), height = gtk_widget_get_allocated_height(widget);
  return width > 1 && height > 1 && x >= 0 && y >= 0 && x + width <= gtk_widget_get_allocated_width(window) &&
         y + height <= gtk_widget_get_allocated_height(window);
}

TEST(SmallWindow, DownloadRowsFitOneLineEachAndTheKeyboardReachesTheirButtons) {
  const std::string name = "quarterly-collection-report-for-the-northern-districts.pdf";
  e2e::LoopbackServer server;
  serve_download(server, name, "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<<>>\nendobj\n");
  server.serve_html("/offer", "<!doctype html><p>offer</p><a href='#here'>a link</a>");
  g_unlink((desktop().downloads + "/" + name).c_str());
  desktop().forget();
  e2e::TestApp app(server);
  ASSERT_TRUE(app.open(webshell::PageLocation::remote(server.url("/offer"))));
  ASSERT_TRUE(make_small(app.window()));
  GtkWidget* row = download_through_page(app, name);
  ASSERT_TRUE(row) << shown_status(app.window());
  GtkWidget* status = named_widget(row, webshell::DownloadsArea::kStatusName);
  GtkWidget* show = named_widget(row, webshell::DownloadsArea::kShowName);
  GtkWidget* open = named_widget(row, webshell::DownloadsArea::kOpenName);
  GtkWidget* close = named_widget(GTK_WIDGET(app.window()), webshell::DownloadsArea::kCloseName);
  ASSERT_TRUE(status && show && open && close);
  GList* parts = gtk_container_get_children(GTK_CONTAINER(row));
  GtkWidget* title = GTK_WIDGET(parts->data);  // the name comes first
  g_list_free(parts);
  // The area slides in; once in place, everything shows whole inside the window, and the
  // outcome takes one line per language, the folder path unbroken.
  const std::size_t languages = e2e::product_texts().count();
  EXPECT_TRUE(e2e::wait_until([&] {
    for (GtkWidget* part : {title, status, show, open, close})
      if (!inside_window(part)) return false;
    return std::size_t(pango_layout_get_line_count(gtk_label_get_layout(GTK_LABEL(status)))) == languages;
  })) << "lines: " << pango_layout_get_line_count(gtk_label_get_layout(GTK_LABEL(status)))
      << ", status inside: " << inside_window(status) << ", buttons inside: " << inside_window(show)
      << inside_window(open) << inside_window(close);

  // F6 takes the focus from the page into the area, Tab on from button to button, Enter
  // presses the one that has it, and F6 goes back to the page.
  gtk_widget_grab_focus(GTK_WIDGET(app.view()));
  ASSERT_TRUE(e2e::press_key(app.view(), GDK_KEY_F6));
  std::set<GtkWidget*> reached;
  for (int presses = 0; reached.size() < 3 && presses < 6; ++presses) {
    if (presses > 0) {
      ASSERT_TRUE(e2e::press_key(app.view(), GDK_KEY_Tab));
    }
    GtkWidget* focus = gtk_window_get_focus(app.window());
    for (GtkWidget* button : {show, open, close})
      if (focus == button) reached.insert(button);
  }
  EXPECT_EQ(reached, (std::set<GtkWidget*>{show, open, close}));
  ASSERT_TRUE(e2e::press_key(app.view(), GDK_KEY_F6));
  EXPECT_EQ(gtk_window_get_focus(app.window()), GTK_WIDGET(app.view()));
  ASSERT_TRUE(e2e::press_key(app.view(), GDK_KEY_F6));
  for (int presses = 0; gtk_window_get_focus(app.window()) != open && presses < 3; ++presses)
    ASSERT_TRUE(e2e::press_key(app.view(), GDK_KEY_Tab));
  ASSERT_EQ(gtk_window_get_focus(app.window()), open);
  ASSERT_TRUE(e2e::press_key(app.view(), GDK_KEY_Return));
  // Handed to the program for PDF documents or to that for file addresses.
  EXPECT_TRUE(e2e::wait_until([&] { return desktop().opened().size() + desktop().handled().size() == 1; }));
  gtk_widget_grab_focus(close);
  ASSERT_TRUE(e2e::press_key(app.view(), GDK_KEY_Return));
  EXPECT_TRUE(e2e::wait_until([&] { return !download_row(GTK_WIDGET(app.window()), name); }));
}

TEST(SmallWindow, TheErrorPageKeepsItsButtonInView) {
  AppOnClosedPort closed;
  ASSERT_TRUE(closed.app.open(webshell::PageLocation::remote(closed.url("/panel"))));
  ASSERT_TRUE(make_small(closed.app.window()));
  WebKitWebView* view = closed.app.view();
  ASSERT_TRUE(wait_for_js(view, "document.getElementById('retry') !== null"));
  EXPECT_TRUE(wait_for_js(view,
                          "innerWidth <= 480 && innerHeight <= 360 && (() => {"
                          " const r = document.getElementById('retry').getBoundingClientRect();"
                          " return r.width > 0 && r.left >= 0 && r.top >= 0 && r.right <= innerWidth && r.bottom <= innerHeight;"
                          "})()"))
      << js(view, "const r = document.getElementById('retry').getBoundingClientRect();"
                  "return [innerWidth, innerHeight, r.left, r.top, r.right, r.bottom, scrollY];").dump();
}

}  // namespace

namespace {

constexpr const char* kUnknownLanguages = "KORVI_E2E_UNKNOWN_LANGUAGES";

// The dictionaries the engine took, by language (fa_IR counts as fa).
std::multiset<std::string> spelling_languages(WebKitWebView* view) {
  std::multiset<std::string> found;
  WebKitWebContext* context = webkit_web_view_get_context(view);
  const gchar* const* languages = webkit_web_context_get_spell_checking_languages(context);
  for (; languages && *languages; ++languages) found.insert(std::string(*languages).substr(0, 2));
  return found;
}

// Text fields are checked in Persian and English whatever the locale; a locale language
// without a dictionary (in the run below) changes nothing of that and breaks nothing.
TEST(SpellChecking, PersianAndEnglishAndTheLocaleLanguagesHaveTheirDictionaries) {
  e2e::LoopbackServer server;
  server.serve_html("/field", "<!doctype html><textarea id=field autofocus></textarea>");
  e2e::TestApp app(server);
  ASSERT_TRUE(app.open(webshell::PageLocation::remote(server.url("/field"))));
  EXPECT_TRUE(webkit_web_context_get_spell_checking_enabled(webkit_web_view_get_context(app.view())));
  ASSERT_TRUE(wait_for_js(app.view(), "document.activeElement === document.getElementById('field')"));
  gtk_widget_grab_focus(GTK_WIDGET(app.view()));
  for (guint key : {GDK_KEY_o, GDK_KEY_k}) ASSERT_TRUE(e2e::press_key(app.view(), key));
  EXPECT_TRUE(wait_for_js(app.view(), "document.getElementById('field').value === 'ok'"));
  // The dictionaries are read once the field has the focus.
  e2e::wait_until([&] { return !spelling_languages(app.view()).empty(); });
  const std::multiset<std::string> languages = spelling_languages(app.view());
  // One dictionary each: fa and fa_IR name one Persian dictionary of some 24 MiB.
  for (const char* language : {"fa", "en"}) EXPECT_EQ(languages.count(language), 1U) << language;
  if (!g_getenv(kUnknownLanguages))
    run_this_program_in(env_dir("TMPDIR") + "/unknown-languages", "SpellChecking.*", {{kUnknownLanguages, "1"},
                                                                                       {"LANGUAGE", "xx_YY:en_ZZ"}});
}

}  // namespace
