#include "shell/browser/prompts/close_guard.h"

#include "shell/browser/prompts/page_dialogs.h"

namespace webshell {
namespace {

// A page answers the close within milliseconds; one that has not by then is taken as hung.
constexpr guint kPageAnswerMs = 1000;

}  // namespace

CloseGuard::CloseGuard(WebKitWebView* view, GtkWindow* window, const PageDialogs& dialogs)
    : view_(view), window_(window), dialogs_(dialogs) {
  connections_.add(window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) {
                     return gboolean(static_cast<CloseGuard*>(data)->close_requested());
                   }),
                   this);
  // The page let the view go (no beforeunload question, or the user chose to leave).
  connections_.add(view_, "close", G_CALLBACK(+[](WebKitWebView*, gpointer data) {
                     static_cast<CloseGuard*>(data)->page_agreed();
                   }),
                   this);
}

CloseGuard::~CloseGuard() {
  if (wait_source_) g_source_remove(wait_source_);
}

// True keeps the window for now.
bool CloseGuard::close_requested() {
  if (!webkit_web_view_get_is_web_process_responsive(view_)) return false;
  if (dialogs_.showing()) return true;  // the open question answers this close too
  dialogs_before_ = dialogs_.opened();
  if (wait_source_) g_source_remove(wait_source_);
  wait_source_ = g_timeout_add(
      kPageAnswerMs,
      +[](gpointer data) -> gboolean {
        auto* self = static_cast<CloseGuard*>(data);
        if (self->dialogs_.showing()) return G_SOURCE_CONTINUE;
        self->wait_source_ = 0;
        self->wait_ended();  // may destroy the window, and this with it
        return G_SOURCE_REMOVE;
      },
      this);
  webkit_web_view_try_close(view_);
  return true;
}

// The page neither let go nor is asking: closes when it never answered, keeps the window
// when its question was put and the user chose to stay.
void CloseGuard::wait_ended() {
  const GObjectPtr<GtkWindow> window = window_.get();
  if (dialogs_.opened() != dialogs_before_ || !window) return;
  g_message("the page did not answer the close in time; closing the window");
  gtk_widget_destroy(GTK_WIDGET(window.get()));
}

// Only a close the user asked for: a page's own window.close() does not end the window.
void CloseGuard::page_agreed() {
  if (!wait_source_) return;
  g_source_remove(wait_source_);
  wait_source_ = 0;
  if (const GObjectPtr<GtkWindow> window = window_.get()) gtk_widget_destroy(GTK_WIDGET(window.get()));
}

}  // namespace webshell
