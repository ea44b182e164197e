/*
 * Lists, closes and sends input to top-level windows over X connections that last for one call. A
 * DisplayHandle opens the connection and swaps in an error handler, then undoes both when the call
 * returns. managed_windows reads the window manager's list, then each window's properties, and
 * uses the error count to drop windows that vanished meanwhile. The handler's state is global to
 * the process, so two handles must never exist at the same time, whether nested or on two threads.
 */
#include "x11_windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cstring>

namespace e2e {
namespace {

// A listed window can be destroyed before its properties are read. Xlib's default handler
// ends the process on the resulting BadWindow; on our own connection such errors only mean
// "gone", so they are counted and the window is skipped. Other connections keep their handler.
Display* tolerant_display = nullptr;
// Never reset; a caller compares the values before and after its own requests.
int tolerated_errors = 0;
XErrorHandler previous_handler = nullptr;

int tolerate_own_errors(Display* display, XErrorEvent* error) {
  if (display == tolerant_display) {
    ++tolerated_errors;
    return 0;
  }
  return previous_handler ? previous_handler(display, error) : 0;
}

// If the display cannot be opened, the handler is left alone and the destructor does nothing, so
// callers have to test `display` first.
struct DisplayHandle {
  Display* display = XOpenDisplay(nullptr);
  DisplayHandle() {
    if (!display) return;
    tolerant_display = display;
    previous_handler = XSetErrorHandler(tolerate_own_errors);
  }
  ~DisplayHandle() {
    if (!display) return;
    XSync(display, False);  // errors of requests still in flight arrive while we tolerate them
    XSetErrorHandler(previous_handler);
    tolerant_display = nullptr;
    XCloseDisplay(display);
  }
  // A copy would close the same connection twice.
  DisplayHandle(const DisplayHandle&) = delete;
  DisplayHandle& operator=(const DisplayHandle&) = delete;
};

// Returns the raw bytes of a property and the number of its items in `count`. A missing property,
// another type or a vanished window gives no bytes and a count of 0. The length limit is in 32-bit
// units, so 1 << 20 reads at most 4 MiB.
std::vector<unsigned char> property(Display* display, Window window, const char* name, Atom type, int& format,
                                    unsigned long& count) {
  Atom actual_type;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  // Cleared first because a failed request may leave the outputs untouched, and callers loop up to
  // `count` over the returned bytes.
  count = 0;
  format = 0;
  if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1 << 20, False, type, &actual_type,
                         &format, &count, &remaining, &data) != Success ||
      !data) {
    return {};
  }
  // Xlib hands out 32-bit items as C longs, whatever the size of a long. With 8-byte longs, three
  // window ids take 24 bytes and not 12; five items of format 8 take 5.
  const size_t unit = format == 32 ? sizeof(long) : size_t(format / 8);
  std::vector<unsigned char> bytes(data, data + count * unit);
  XFree(data);
  return bytes;
}

}  // namespace

std::vector<ManagedWindow> managed_windows() {
  DisplayHandle handle;
  std::vector<ManagedWindow> out;
  if (!handle.display) return out;
  Display* d = handle.display;
  int format = 0;
  unsigned long count = 0;
  auto list = property(d, DefaultRootWindow(d), "_NET_CLIENT_LIST", XA_WINDOW, format, count);
  const auto* ids = reinterpret_cast<const long*>(list.data());
  const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  const Atom max_v = XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_VERT", False);
  const Atom max_h = XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
  for (unsigned long i = 0; i < count; ++i) {
    ManagedWindow window;
    window.id = static_cast<unsigned long>(ids[i]);
    // Each property read waits for its reply, so an error caused by this window has been counted
    // by the time the reads are done.
    const int errors_before = tolerated_errors;
    unsigned long n = 0;
    auto title = property(d, window.id, "_NET_WM_NAME", utf8, format, n);
    window.title.assign(title.begin(), title.end());
    auto pid = property(d, window.id, "_NET_WM_PID", XA_CARDINAL, format, n);
    // Without exactly one value the pid stays 0.
    if (n == 1) window.pid = int(reinterpret_cast<const long*>(pid.data())[0]);
    auto state = property(d, window.id, "_NET_WM_STATE", XA_ATOM, format, n);
    const auto* atoms = reinterpret_cast<const long*>(state.data());
    bool vertical = false, horizontal = false;
    for (unsigned long k = 0; k < n; ++k) {
      vertical |= Atom(atoms[k]) == max_v;
      horizontal |= Atom(atoms[k]) == max_h;
    }
    // A window stretched in one direction only carries just one of the two atoms and does not
    // count as maximized.
    window.maximized = vertical && horizontal;
    XClassHint hint{};
    if (XGetClassHint(d, window.id, &hint)) {
      if (hint.res_name) window.instance_name = hint.res_name;
      if (hint.res_class) window.class_name = hint.res_class;
      XFree(hint.res_name);
      XFree(hint.res_class);
    }
    if (tolerated_errors != errors_before) continue;  // destroyed while being read
    out.push_back(window);
  }
  return out;
}

// Only a request: the function returns without waiting, and the window may still be there
// afterwards. The message names the window but goes to the root window, where the window manager
// listens with these event masks.
void close_window(unsigned long id) {
  DisplayHandle handle;
  if (!handle.display) return;
  Display* d = handle.display;
  XEvent event;
  std::memset(&event, 0, sizeof event);
  event.xclient.type = ClientMessage;
  event.xclient.window = id;
  event.xclient.message_type = XInternAtom(d, "_NET_CLOSE_WINDOW", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = CurrentTime;
  event.xclient.data.l[1] = 2;  // the request comes from a pager, like a task bar's close
  XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(d);
}

bool type_chord(unsigned long id, const std::vector<std::string>& keys) {
  DisplayHandle handle;
  if (!handle.display) return false;
  Display* d = handle.display;
  std::vector<KeyCode> codes;
  // All names are resolved before any key is pressed, so an unknown name, or one with no key on
  // the current keyboard, returns false and leaves no key held down.
  for (const std::string& name : keys) {
    const KeySym symbol = XStringToKeysym(name.c_str());
    const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(d, symbol);
    if (code == 0) return false;
    codes.push_back(code);
  }
  // XTEST keys go to whatever window has the focus, not to `id`, so the focus has to be set before
  // the first press.
  XRaiseWindow(d, id);
  XSetInputFocus(d, id, RevertToParent, CurrentTime);
  for (KeyCode code : codes) XTestFakeKeyEvent(d, code, True, CurrentTime);
  for (auto code = codes.rbegin(); code != codes.rend(); ++code) XTestFakeKeyEvent(d, *code, False, CurrentTime);
  XSync(d, False);
  return true;
}

// Press and release are separate calls, so a drag is a press at one point followed by a release at
// another. The -1 stands for the screen the pointer is on, and the motion comes first so that the
// button acts at (x, y).
bool pointer_button(int x, int y, unsigned button, bool press) {
  DisplayHandle handle;
  if (!handle.display) return false;
  XTestFakeMotionEvent(handle.display, -1, x, y, CurrentTime);
  XTestFakeButtonEvent(handle.display, button, press ? True : False, CurrentTime);
  XSync(handle.display, False);
  return true;
}

// Matches the pid that a window states in _NET_WM_PID; windows without one are listed with pid 0.
std::vector<ManagedWindow> windows_of(int pid) {
  std::vector<ManagedWindow> found;
  for (const ManagedWindow& window : managed_windows())
    if (window.pid == pid) found.push_back(window);
  return found;
}

}  // namespace e2e
