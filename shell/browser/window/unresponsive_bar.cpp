#include "shell/browser/window/unresponsive_bar.h"

#include <string>

namespace webshell {
namespace {

// The engine reports a page unresponsive after its own few seconds without an answer; the
// bar waits a little longer so that a page that is merely busy does not flash it.
constexpr guint kShowAfterMs = 2000;
// After Wait, the bar comes back if the page still does not answer by then.
constexpr guint kShowAgainAfterMs = 10000;

constexpr const char* kMessage = N_("The page is not responding.");
constexpr const char* kWait = N_("Wait");
constexpr const char* kReload = N_("Reload");

}  // namespace

UnresponsiveBar::UnresponsiveBar(WebKitWebView* view, const UiTexts& texts) : view_(view) {
  GtkWidget* overlay = gtk_widget_get_parent(GTK_WIDGET(view_));
  if (!GTK_IS_OVERLAY(overlay)) return;
  bar_ = gtk_info_bar_new();
  gtk_widget_set_name(bar_, kBarName);
  gtk_info_bar_set_message_type(GTK_INFO_BAR(bar_), GTK_MESSAGE_WARNING);
  GtkWidget* label = gtk_label_new(texts.joined(kMessage, " · ").c_str());
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(bar_))), label);
  gtk_info_bar_add_button(GTK_INFO_BAR(bar_), texts.joined(kWait, " · ").c_str(), wait);
  gtk_info_bar_add_button(GTK_INFO_BAR(bar_), texts.joined(kReload, " · ").c_str(), reload);
  gtk_widget_set_valign(bar_, GTK_ALIGN_START);
  gtk_widget_set_halign(bar_, GTK_ALIGN_FILL);
  gtk_widget_set_no_show_all(bar_, TRUE);
  gtk_widget_show(label);
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), bar_);
  // Only a button inside a window can be its default.
  gtk_info_bar_set_default_response(GTK_INFO_BAR(bar_), wait);
  g_object_add_weak_pointer(G_OBJECT(bar_), reinterpret_cast<gpointer*>(&bar_));
  g_signal_connect(bar_, "response", G_CALLBACK(+[](GtkInfoBar*, int response, gpointer data) {
                     static_cast<UnresponsiveBar*>(data)->respond(response);
                   }),
                   this);
  g_signal_connect(view_, "notify::is-web-process-responsive", G_CALLBACK(+[](GObject*, GParamSpec*, gpointer data) {
                     static_cast<UnresponsiveBar*>(data)->responsiveness_changed();
                   }),
                   this);
}

UnresponsiveBar::~UnresponsiveBar() {
  if (show_source_) g_source_remove(show_source_);
  g_signal_handlers_disconnect_by_data(view_, this);
  if (bar_) {
    g_signal_handlers_disconnect_by_data(bar_, this);
    g_object_remove_weak_pointer(G_OBJECT(bar_), reinterpret_cast<gpointer*>(&bar_));
  }
}

void UnresponsiveBar::responsiveness_changed() {
  if (!webkit_web_view_get_is_web_process_responsive(view_)) {
    show_later(kShowAfterMs);
    return;
  }
  if (show_source_) {
    g_source_remove(show_source_);
    show_source_ = 0;
  }
  if (bar_) gtk_widget_hide(bar_);
}

void UnresponsiveBar::show_later(guint delay_ms) {
  if (show_source_) g_source_remove(show_source_);
  show_source_ = g_timeout_add(
      delay_ms,
      +[](gpointer data) -> gboolean {
        auto* self = static_cast<UnresponsiveBar*>(data);
        self->show_source_ = 0;
        if (self->bar_ && !webkit_web_view_get_is_web_process_responsive(self->view_)) gtk_widget_show(self->bar_);
        return G_SOURCE_REMOVE;
      },
      this);
}

void UnresponsiveBar::respond(int response) {
  if (bar_) gtk_widget_hide(bar_);
  if (response == reload) {
    webkit_web_view_terminate_web_process(view_);
  } else if (!webkit_web_view_get_is_web_process_responsive(view_)) {
    show_later(kShowAgainAfterMs);
  }
}

}  // namespace webshell
