// A keyboard for tests under the headless Wayland compositor: key presses sent through
// mutter's remote-desktop interface on the session bus, which the compositor handles as a
// keyboard's (its own shortcuts included).
#pragma once

#include <gio/gio.h>

#include <initializer_list>

namespace e2e {

class RemoteKeys {
 public:
  // Opens and starts a remote-desktop session; ok() tells whether that worked.
  RemoteKeys();
  ~RemoteKeys();
  RemoteKeys(const RemoteKeys&) = delete;
  RemoteKeys& operator=(const RemoteKeys&) = delete;

  bool ok() const { return session_ != nullptr; }
  // Presses the keys (X key symbols) in order and releases them in reverse.
  bool chord(std::initializer_list<unsigned> keysyms);

 private:
  GDBusConnection* bus_ = nullptr;
  gchar* session_ = nullptr;  // the session's object path
};

}  // namespace e2e
