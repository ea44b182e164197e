// F6 and Shift+F6 of a window: the focus goes round the page and the window's own areas
// that are showing (the bars at the top, then the downloads area), as in browsers, even while
// the page hangs. Tab stays the page's own inside the page; among an area's controls GTK
// moves the focus.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <vector>

#include "shell/core/gobject_ptr.h"

namespace webshell {

struct FocusArea {
  std::function<bool()> shown;
  std::function<bool()> has_focus;
  std::function<void()> focus;
};

class FocusCycle {
 public:
  // `page` is the first stop; `areas` follow in their order. Their objects outlive this.
  FocusCycle(GtkWindow* window, FocusArea page, std::vector<FocusArea> areas);
  ~FocusCycle() = default;
  FocusCycle(const FocusCycle&) = delete;
  FocusCycle& operator=(const FocusCycle&) = delete;

 private:
  bool key(guint keyval, GdkModifierType state);
  void move(int direction);

  std::vector<FocusArea> stops_;
  GObjectPtr<GtkEventController> keys_;
};

}  // namespace webshell
