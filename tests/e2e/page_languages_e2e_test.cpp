// What a server learns of the user's languages and of the application, from the real engine.
#include <gtest/gtest.h>

#include <glib.h>
#include <gtk/gtk.h>

#include <map>
#include <optional>
#include <string>

#include "harness.h"

namespace {

using e2e::Json;

// Sets the variables for one case and puts back what was there before.
class Environment {
 public:
  explicit Environment(const std::map<std::string, const char*>& values) {
    for (const auto& [name, value] : values) {
      const char* before = g_getenv(name.c_str());
      saved_[name] = before ? std::optional<std::string>(before) : std::nullopt;
      if (value)
        g_setenv(name.c_str(), value, TRUE);
      else
        g_unsetenv(name.c_str());
    }
  }
  ~Environment() {
    for (const auto& [name, value] : saved_) {
      if (value)
        g_setenv(name.c_str(), value->c_str(), TRUE);
      else
        g_unsetenv(name.c_str());
    }
  }
  Environment(const Environment&) = delete;
  Environment& operator=(const Environment&) = delete;

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

std::string lower(std::string text) {
  for (char& c : text) c = char(g_ascii_tolower(c));
  return text;
}

TEST(PageLanguages, ServersAreAskedForTheUsersLanguagesThenTheApplications) {
  struct Case {
    const char* language;
    const char* lang;
    const char* first;  // what Accept-Language begins with
  };
  for (const Case& c :
       {Case{nullptr, "C.UTF-8", "fa-ir"}, Case{"en:fa", "C.UTF-8", "en"}, Case{nullptr, "en_US.UTF-8", "en-us"}}) {
    Environment environment(
        {{"LANGUAGE", c.language}, {"LANG", c.lang}, {"LC_ALL", nullptr}, {"LC_MESSAGES", nullptr}});
    e2e::LoopbackServer server;
    server.serve_html("/panel", "<!doctype html><p>panel</p>");
    e2e::TestApp app(server);
    ASSERT_TRUE(app.open(webshell::PageLocation::remote(server.url("/panel"))));
    const std::string accepted = lower(server.request_header("/panel", "Accept-Language"));
    EXPECT_EQ(accepted.rfind(c.first, 0), 0u)
        << "LANGUAGE=" << (c.language ? c.language : "") << " LANG=" << c.lang << ": " << accepted;
    EXPECT_NE(accepted.find("fa"), std::string::npos) << accepted;
    EXPECT_EQ(accepted.find("c,"), std::string::npos) << "C is no language: " << accepted;
  }
}

TEST(UserAgent, EndsWithTheApplicationAndItsVersion) {
  e2e::LoopbackServer server;
  server.serve_html("/panel", "<!doctype html><p>panel</p>");
  e2e::TestApp app(server);
  ASSERT_TRUE(app.open(webshell::PageLocation::remote(server.url("/panel"))));
  const std::string agent = server.request_header("/panel", "User-Agent");
  const std::string ending = "Korvi-waste-management/1.0.0";
  ASSERT_GE(agent.size(), ending.size()) << agent;
  EXPECT_EQ(agent.substr(agent.size() - ending.size()), ending) << agent;
  EXPECT_NE(agent.find("AppleWebKit/"), std::string::npos) << "the engine's part stays: " << agent;
}

}  // namespace

namespace {

void collect_widgets(GtkWidget* widget, std::vector<GtkWidget*>& out) {
  out.push_back(widget);
  if (GTK_IS_CONTAINER(widget))
    gtk_container_forall(
        GTK_CONTAINER(widget), +[](GtkWidget* child, gpointer data) {
          collect_widgets(child, *static_cast<std::vector<GtkWidget*>*>(data));
        },
        &out);
}

// Whatever the locale says, the shell's controls read in the direction of the language its
// texts come first in (Persian), every one of them and not only the bars' frames.
TEST(TextDirection, EveryControlOfTheWindowFollowsTheFirstLanguage) {
  Environment environment({{"LANG", "en_US.UTF-8"}, {"LANGUAGE", nullptr}, {"LC_ALL", nullptr}});
  gtk_widget_set_default_direction(GTK_TEXT_DIR_LTR);  // as GTK chose it for an English locale
  e2e::LoopbackServer server;
  server.serve_html("/panel", "<!doctype html><p>panel</p>");
  e2e::TestApp app(server);
  ASSERT_TRUE(app.open(webshell::PageLocation::remote(server.url("/panel"))));
  std::vector<GtkWidget*> widgets;
  collect_widgets(GTK_WIDGET(app.window()), widgets);
  ASSERT_GT(widgets.size(), 3u);
  for (GtkWidget* widget : widgets) {
    if (GTK_IS_LABEL(widget) && gtk_widget_get_direction(widget) == GTK_TEXT_DIR_LTR)
      continue;  // a label set to show an address left to right on purpose
    EXPECT_EQ(gtk_widget_get_direction(widget), GTK_TEXT_DIR_RTL) << G_OBJECT_TYPE_NAME(widget);
  }
}

}  // namespace

namespace {

// The desktop's text scaling reaches the page's text at start and when it changes.
TEST(TextScaling, PageTextFollowsTheDesktopsTextScale) {
  GdkScreen* screen = gdk_screen_get_default();
  const double before = gdk_screen_get_resolution(screen);
  gdk_screen_set_resolution(screen, 144);  // a text scale of 1.5, as GDK_DPI_SCALE=1.5 gives
  e2e::LoopbackServer server;
  server.serve_html("/panel", "<!doctype html><p id=p>panel</p><code id=c>x</code>");
  e2e::TestApp app(server);
  ASSERT_TRUE(app.open(webshell::PageLocation::remote(server.url("/panel"))));
  const std::string sizes =
      "return [getComputedStyle(document.getElementById('p')).fontSize,"
      "        getComputedStyle(document.getElementById('c')).fontSize];";
  EXPECT_EQ(e2e::js(app.view(), sizes), Json::parse(R"(["24px", "20px"])"));
  gdk_screen_set_resolution(screen, 96);
  EXPECT_TRUE(e2e::wait_for_js(app.view(), "getComputedStyle(document.getElementById('p')).fontSize === '16px'"));
  EXPECT_EQ(e2e::js(app.view(), sizes), Json::parse(R"(["16px", "13px"])"));
  gdk_screen_set_resolution(screen, before);
}

}  // namespace
