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

// Each language's text in an isolate of its own (U+2068 ... U+2069), joined by " · ": in a
// right-to-left line an English sentence keeps its full stop at its own end.
std::string isolated_joined(const UiTexts& texts, const char* msgid) {
  std::string out;
  for (std::size_t i = 0; i < texts.count(); ++i) {
    if (i) out += " · ";
    out += "\u2068" + texts.text(i, msgid) + "\u2069";
  }
  return out;
}

bool holds_focus(GtkWidget* area) {
  GtkWidget* toplevel = gtk_widget_get_toplevel(area);
  GtkWidget* focus = GTK_IS_WINDOW(toplevel) ? gtk_window_get_focus(GTK_WINDOW(toplevel)) : nullptr;
  return focus && (focus == area || gtk_widget_is_ancestor(focus, area));
}

}  // namespace

UnresponsiveBar::UnresponsiveBar(WebKitWebView* view, DocumentLifecycle& lifecycle, const UiTexts& texts)
    : view_(view) {
  GtkWidget* overlay = gtk_widget_get_parent(GTK_WIDGET(view_));
  if (!GTK_IS_OVERLAY(overlay)) return;
  GtkWidget* bar = gtk_info_bar_new();
  bar_.set(bar);
  gtk_widget_set_name(bar, kBarName);
  gtk_info_bar_set_message_type(GTK_INFO_BAR(bar), GTK_MESSAGE_WARNING);
  // Each language's sentence keeps its own direction: the full stop of an English sentence
  // stays at its end inside a right-to-left line.
  GtkWidget* label = gtk_label_new(isolated_joined(texts, kMessage).c_str());
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(bar))), label);
  GtkWidget* wait_button = gtk_info_bar_add_button(GTK_INFO_BAR(bar), texts.joined(kWait, " · ").c_str(), wait);
  gtk_info_bar_add_button(GTK_INFO_BAR(bar), texts.joined(kReload, " · ").c_str(), reload);
  wait_.set(wait_button);
  // Announced as soon as it shows, with what it says.
  AtkObject* accessible = gtk_widget_get_accessible(bar);
  atk_object_set_role(accessible, ATK_ROLE_ALERT);
  atk_object_set_name(accessible, texts.joined(kMessage, " · ").c_str());
  gtk_widget_set_valign(bar, GTK_ALIGN_START);
  gtk_widget_set_halign(bar, GTK_ALIGN_FILL);
  gtk_widget_set_no_show_all(bar, TRUE);
  gtk_widget_show(label);
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), bar);
  // Only a button inside a window can be its default.
  gtk_info_bar_set_default_response(GTK_INFO_BAR(bar), wait);
  connections_.add(bar, "response", G_CALLBACK(+[](GtkInfoBar*, int response, gpointer data) {
                     static_cast<UnresponsiveBar*>(data)->respond(response);
                   }),
                   this);
  connections_.add(view_, "notify::is-web-process-responsive",
                   G_CALLBACK(+[](GObject*, GParamSpec*, gpointer data) {
                     static_cast<UnresponsiveBar*>(data)->responsiveness_changed();
                   }),
                   this);
  // A process that ended (a crash, or our own Reload) has nothing left to wait for.
  lifecycle.on_process_gone([this](WebKitWebProcessTerminationReason) {
    if (show_source_) g_source_remove(show_source_);
    show_source_ = 0;
    hide();
  });
}

UnresponsiveBar::~UnresponsiveBar() {
  if (show_source_) g_source_remove(show_source_);
}

bool UnresponsiveBar::shown() const {
  auto bar = bar_.get();
  return bar && gtk_widget_get_visible(bar.get());
}

bool UnresponsiveBar::has_focus() const {
  auto bar = bar_.get();
  return bar && holds_focus(bar.get());
}

void UnresponsiveBar::focus() {
  if (auto wait = wait_.get(); wait && shown()) gtk_widget_grab_focus(wait.get());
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
  hide();
}

void UnresponsiveBar::show_later(guint delay_ms) {
  if (show_source_) g_source_remove(show_source_);
  show_source_ = g_timeout_add(
      delay_ms,
      +[](gpointer data) -> gboolean {
        auto* self = static_cast<UnresponsiveBar*>(data);
        self->show_source_ = 0;
        if (!webkit_web_view_get_is_web_process_responsive(self->view_)) self->show();
        return G_SOURCE_REMOVE;
      },
      this);
}

// The focus comes to the bar: keys typed into the hung page go nowhere, and a screen reader
// reads the bar and its first button.
void UnresponsiveBar::show() {
  auto bar = bar_.get();
  if (!bar || gtk_widget_get_visible(bar.get())) return;
  gtk_widget_show(bar.get());
  focus();
}

void UnresponsiveBar::hide() {
  auto bar = bar_.get();
  if (!bar || !gtk_widget_get_visible(bar.get())) return;
  if (holds_focus(bar.get()) && !gtk_widget_in_destruction(gtk_widget_get_toplevel(bar.get())))
    gtk_widget_grab_focus(GTK_WIDGET(view_));
  gtk_widget_hide(bar.get());
}

void UnresponsiveBar::reload_page() {
  hide();
  webkit_web_view_terminate_web_process(view_);
}

void UnresponsiveBar::respond(int response) {
  if (response == reload) {
    reload_page();
    return;
  }
  hide();
  if (!webkit_web_view_get_is_web_process_responsive(view_)) show_later(kShowAgainAfterMs);
}

}  // namespace webshell
