// The downloads of a window, in an area of its own below the page (the page shrinks to make
// room; nothing of it is covered): one row per download with the file's name, its progress,
// the outcome (with the reason of a failure), Cancel while it runs, "Show in folder" and, for
// documents only, "Open" once saved. The area's header has Clear (drops the finished rows)
// and Close. Every control is reachable by keyboard: F6 moves the focus from the page into
// the area and back, Tab goes from control to control, Esc closes the area; closing gives the
// focus back to the page. For screen readers the area is a named landmark and each progress
// bar is named after its download.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <map>
#include <string>

#include "shell/browser/downloads/opens_as_document.h"
#include "shell/core/signal_connection.h"
#include "shell/core/ui_texts.h"
#include "shell/core/weak_ref.h"

namespace webshell {

class DownloadsArea {
 public:
  using RowId = unsigned;

  // Adds the area, hidden, to `place` (below the page) in `window`; `page` gets the focus
  // back when the area closes. `texts` outlives this.
  DownloadsArea(GtkBox* place, GtkWindow* window, GtkWidget* page, const UiTexts& texts);
  ~DownloadsArea() = default;
  DownloadsArea(const DownloadsArea&) = delete;
  DownloadsArea& operator=(const DownloadsArea&) = delete;

  // A new row for the download of `name`, with a Cancel button that calls `cancel`; the area
  // shows.
  RowId add(const std::string& name, std::function<void()> cancel);
  // `status` under the row's name; `fraction` in [0, 1], or below 0 when the size is unknown.
  // A row that is gone (closed, or of a window being destroyed) takes no more reports.
  void progress(RowId id, const std::string& status, double fraction);
  // The outcome: `path` is the saved file, or empty when the download failed. The area shows.
  void finish(RowId id, const std::string& status, const std::string& path);
  // Drops the rows of finished downloads; with none left running the area closes.
  void clear();
  // Hides the area and drops the rows of finished downloads. The focus goes back to the page
  // when it was in the area.
  void close();

  // For the window's F6 cycle: whether the area shows, holds the focus, and the focus onto
  // its first control.
  bool shown() const;
  bool has_focus() const;
  void focus();

  // Widget names, for finding them in the widget tree.
  static constexpr const char* kAreaName = "webshell-downloads";
  static constexpr const char* kStatusName = "webshell-download-status";
  static constexpr const char* kOpenName = "webshell-download-open";
  static constexpr const char* kShowName = "webshell-download-show";
  static constexpr const char* kCancelName = "webshell-download-cancel";
  static constexpr const char* kCloseName = "webshell-downloads-close";
  static constexpr const char* kClearName = "webshell-downloads-clear";

 private:
  struct Row {
    WeakRef<GtkWidget> box;
    WeakRef<GtkWidget> status;
    WeakRef<GtkWidget> bar;
    WeakRef<GtkWidget> actions;
    std::function<void()> cancel;
    bool finished = false;
  };
  Row* row(RowId id);
  static void show_status(const Row& entry, const std::string& status);
  bool key(const GdkEventKey* event);
  bool holds_focus() const;
  void focus_page();
  void reveal();
  void update_clear();
  void drop_finished();
  GtkWidget* button(const char* msgid, const char* name);
  // `widget` and everything in it in the area's direction: children made later do not take
  // their container's direction by themselves.
  void direct(GtkWidget* widget) const;

  const UiTexts& texts_;
  GtkTextDirection direction_;
  WeakRef<GtkWindow> window_;
  WeakRef<GtkWidget> page_;
  WeakRef<GtkWidget> before_;  // where the focus was before F6 took it into the area
  WeakRef<GtkWidget> revealer_;  // GTK owns the widgets
  WeakRef<GtkWidget> frame_;
  WeakRef<GtkWidget> rows_;
  WeakRef<GtkWidget> clear_;
  WeakRef<GtkWidget> close_;
  std::map<RowId, Row> entries_;
  RowId next_ = 1;
  SignalConnections connections_;
};

}  // namespace webshell
