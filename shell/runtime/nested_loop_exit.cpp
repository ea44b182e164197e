#include "shell/runtime/nested_loop_exit.h"

#include <gtk/gtk.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>

#include "shell/runtime/application.h"
#include "shell/runtime/runtime_impl.h"

namespace webshell {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kTick{20};
// Time for the loops of answered dialogs to return before the process ends from inside one.
constexpr milliseconds kNestedGrace{300};

struct Watch {
  std::shared_ptr<SharedCore> core;
  milliseconds nested_for{0};
};

gboolean tick(gpointer data) {
  auto* watch = static_cast<Watch*>(data);
  SharedCore& core = *watch->core;
  if (!core.loop_running) {
    // The outer loop has returned (or was never entered): the usual exit path runs.
    std::lock_guard lock(core.mutex);
    core.exit_watch_armed = false;
    return G_SOURCE_REMOVE;
  }
  // Dispatched by the outer loop itself, which returns at the end of this iteration.
  if (g_main_depth() <= 1) return G_SOURCE_CONTINUE;
  if (watch->nested_for.count() == 0) close_modal_dialogs();
  watch->nested_for += kTick;
  if (watch->nested_for < kNestedGrace) return G_SOURCE_CONTINUE;
  if (auto runtime = core.runtime.lock()) runtime->exit_inside_nested_loop();
  return G_SOURCE_CONTINUE;
}

}  // namespace

void watch_exit_request(const std::shared_ptr<SharedCore>& core) {
  {
    std::lock_guard lock(core->mutex);
    if (core->exit_watch_armed) return;
    core->exit_watch_armed = true;
  }
  GSource* source = g_timeout_source_new(static_cast<guint>(kTick.count()));
  g_source_set_priority(source, G_PRIORITY_HIGH);
  g_source_set_callback(source, tick, new Watch{core}, [](gpointer data) { delete static_cast<Watch*>(data); });
  g_source_attach(source, nullptr);  // the default context, which every nested loop runs too
  g_source_unref(source);
}

void close_modal_dialogs() {
  GList* windows = gtk_window_list_toplevels();
  // Answering a dialog can destroy it and others; hold them while the list is walked.
  for (GList* item = windows; item; item = item->next) g_object_ref(item->data);
  for (GList* item = windows; item; item = item->next) {
    GtkWindow* window = GTK_WINDOW(item->data);
    if (GTK_IS_DIALOG(window) && gtk_window_get_modal(window) && gtk_widget_get_visible(GTK_WIDGET(window)))
      gtk_dialog_response(GTK_DIALOG(window), GTK_RESPONSE_DELETE_EVENT);
  }
  g_list_free_full(windows, g_object_unref);
}

void end_process_now(int code) {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  ::_exit(code);
}

}  // namespace webshell
