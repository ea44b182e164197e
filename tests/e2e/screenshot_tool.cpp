// Takes the screenshot shown in the AppStream metainfo: the panel window, with the product's
// own set-up step, on a demo panel page served from loopback.
//   korvi-screenshot DEMO_PAGE OUTPUT_PNG   (run under run-under-display.sh)
#include <fstream>
#include <iostream>
#include <sstream>

#include "app/setup_main_window.h"
#include "config/app_context.h"
#include "harness.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: korvi-screenshot DEMO_PAGE OUTPUT_PNG\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  std::stringstream page;
  page << in.rdbuf();
  e2e::LoopbackServer server;
  server.serve_html("/panel", page.str());

  webshell::AppBuilder builder;
  const std::string address = server.url("/panel");
  builder.setup([&](webshell::App& app) { return korvi::app::setup_main_window(app, {address, "پسماند و بازیافت"}); });
  auto runtime = builder.build(korvi::config::build_app_context(korvi::config::product_context_options()));
  if (!runtime) return 1;
  auto* window = static_cast<GtkWindow*>(runtime.value()->gtk_window("main"));
  gtk_window_unmaximize(window);
  auto* view = static_cast<WebKitWebView*>(runtime.value()->web_view("main"));
  e2e::wait_for_load(view);
  // The page has drawn a frame with its fonts, and the window has been painted twice since.
  (void)e2e::run_js(view, "await document.fonts.ready;"
                          "await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r))); return null;");
  int paints = 0;
  GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window));
  const gulong painted = g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
                                            ++*static_cast<int*>(data);
                                          }),
                                          &paints);
  gtk_widget_queue_draw(GTK_WIDGET(window));
  e2e::wait_until([&] {
    if (paints < 2) gtk_widget_queue_draw(GTK_WIDGET(window));
    return paints >= 2;
  });
  g_signal_handler_disconnect(clock, painted);
  GdkWindow* frame = gtk_widget_get_window(GTK_WIDGET(window));
  GdkRectangle extents;
  gdk_window_get_frame_extents(frame, &extents);
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), extents.x, extents.y, extents.width,
                                               extents.height);
  const bool ok = shot && gdk_pixbuf_save(shot, argv[2], "png", nullptr, nullptr);
  runtime.value()->shutdown();
  return ok ? 0 : 1;
}
