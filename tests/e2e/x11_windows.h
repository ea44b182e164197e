// Reading and driving top-level windows through the window manager, as a user's desktop would.
#pragma once

#include <string>
#include <vector>

namespace e2e {

struct ManagedWindow {
  unsigned long id = 0;
  std::string title;
  int pid = 0;
  bool maximized = false;
  std::string instance_name, class_name;  // WM_CLASS, which docks match to launchers
};

// The windows the window manager lists (_NET_CLIENT_LIST) on $DISPLAY.
std::vector<ManagedWindow> managed_windows();
// The managed windows of one process.
std::vector<ManagedWindow> windows_of(int pid);
// Asks the window manager to close the window, as its close button does.
void close_window(unsigned long id);
// Gives the window the keyboard focus and types `keys` (key symbol names such as "Control_L")
// through the XTEST extension, as a keyboard would: pressed in order, released in reverse.
bool type_chord(unsigned long id, const std::vector<std::string>& keys);
// Moves the pointer to (x, y) of the screen and presses or releases `button` there through
// the XTEST extension, as a mouse would.
bool pointer_button(int x, int y, unsigned button, bool press);

}  // namespace e2e
