// A data directory that cannot be written is shown in the window, with what and why.
#include <gtest/gtest.h>

#include <glib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "config/app_context.h"
#include "harness.h"
#include "shell/browser/window/status_overlay.h"

namespace {

// The text of the window's status strip while it shows.
std::string shown_status(GtkWindow* window) {
  std::string found;
  std::function<void(GtkWidget*)> walk = [&](GtkWidget* widget) {
    if (GTK_IS_LABEL(widget) && g_strcmp0(gtk_widget_get_name(widget), webshell::StatusOverlay::kLabelName) == 0) {
      GtkWidget* revealer = gtk_widget_get_ancestor(widget, GTK_TYPE_REVEALER);
      if (revealer && gtk_revealer_get_reveal_child(GTK_REVEALER(revealer)) && gtk_widget_is_visible(widget))
        found += gtk_label_get_text(GTK_LABEL(widget));
    }
    if (GTK_IS_CONTAINER(widget))
      gtk_container_forall(GTK_CONTAINER(widget), [](GtkWidget* child, gpointer walk) {
        (*static_cast<std::function<void(GtkWidget*)>*>(walk))(child);
      }, &walk);
  };
  walk(GTK_WIDGET(window));
  return found;
}

// Whoever runs the test (root too) cannot make a directory where a file lies, so a file in
// the data directory's place stands for one that cannot be written.
TEST(DataDirectory, OneThatCannotBeWrittenIsShownInTheWindow) {
  const std::string data = std::string(g_get_user_data_dir()) + "/" +
                           korvi::config::build_app_context(korvi::config::product_context_options()).identity.identifier;
  std::filesystem::remove_all(data);
  std::ofstream(data) << "not a directory";
  e2e::LoopbackServer server;
  server.serve_html("/page", "<!doctype html><p>page</p>");
  {
    e2e::TestApp app(server);
    ASSERT_TRUE(app.open(webshell::PageLocation::remote(server.url("/page"))));
    EXPECT_TRUE(e2e::wait_until([&] {
      const std::string shown = shown_status(app.window());
      return shown.find("The data folder cannot be written (") != std::string::npos &&
             shown.find(data + ": Not a directory") != std::string::npos &&
             shown.find("Logins and remembered choices are not kept.") != std::string::npos;
    })) << shown_status(app.window());
    EXPECT_NE(shown_status(app.window()).find("پوشهٔ داده\u200cها نوشتنی نیست"), std::string::npos)
        << shown_status(app.window());
  }
  std::filesystem::remove(data);
}

}  // namespace
