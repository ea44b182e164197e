// The downloads of a window, one row each at the bottom of the window: the file's name, its
// progress, the outcome (with the reason of a failure), "Show in folder" and, for documents
// only, "Open". The area has a close button; every control is reachable by keyboard: F6
// moves the focus from the page into the area and back, Tab goes from control to control.
#pragma once

#include <gtk/gtk.h>

#include <map>
#include <string>

#include "shell/core/ui_texts.h"

namespace webshell {

// Whether a file of `content_type` may be opened from the window: documents (PDF, office
// files, text, pictures) may; programs, scripts, installers and desktop entries never.
bool opens_as_document(const std::string& content_type);

class DownloadsArea {
 public:
  using RowId = unsigned;

  // Adds the area, hidden, to `overlay` in `window`; `texts` outlives this.
  DownloadsArea(GtkOverlay* overlay, GtkWindow* window, const UiTexts& texts);
  ~DownloadsArea();
  DownloadsArea(const DownloadsArea&) = delete;
  DownloadsArea& operator=(const DownloadsArea&) = delete;

  // A new row for the download of `name`; the area shows.
  RowId add(const std::string& name);
  // `status` under the row's name; `fraction` in [0, 1], or below 0 when the size is unknown.
  // A row that is gone (closed, or of a window being destroyed) takes no more reports.
  void progress(RowId id, const std::string& status, double fraction);
  // The outcome: `path` is the saved file, or empty when the download failed. The area shows.
  void finish(RowId id, const std::string& status, const std::string& path);
  // Hides the area and drops the rows of finished downloads.
  void close();

  // For the window's F6 cycle: whether the area shows, holds the focus, and the focus onto
  // its first control.
  bool shown() const;
  bool has_focus() const;
  void focus();

  // Widget names, for finding them in the widget tree.
  static constexpr const char* kStatusName = "webshell-download-status";
  static constexpr const char* kOpenName = "webshell-download-open";
  static constexpr const char* kShowName = "webshell-download-show";
  static constexpr const char* kCloseName = "webshell-downloads-close";

 private:
  struct Row {
    GtkWidget* box = nullptr;  // weak
    GtkWidget* status = nullptr;
    GtkWidget* bar = nullptr;
    GtkWidget* actions = nullptr;
    bool finished = false;
  };
  Row* row(RowId id);
  static void show_status(Row& entry, const std::string& status);
  bool key(const GdkEventKey* event);
  GtkWidget* button(const char* msgid, const char* name);

  const UiTexts& texts_;
  GtkWindow* window_ = nullptr;    // weak
  GWeakRef before_{};              // where the focus was before F6 took it into the area
  GtkWidget* revealer_ = nullptr;  // weak: GTK owns the widgets
  GtkWidget* rows_ = nullptr;      // weak
  std::map<RowId, Row> entries_;
  RowId next_ = 1;
};

}  // namespace webshell
