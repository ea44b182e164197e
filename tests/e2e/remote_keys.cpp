/*
 * Drives a remote-desktop session of mutter through blocking D-Bus calls on the session bus. The
 * constructor creates the session and then starts it; the object path is kept only when both calls
 * worked, so a non-null path stands for a running session in ok(), chord() and the destructor.
 * Errors are not reported, only seen as a missing reply.
 */
#include "remote_keys.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

namespace e2e {
namespace {

constexpr const char* kService = "org.gnome.Mutter.RemoteDesktop";
constexpr const char* kSessionInterface = "org.gnome.Mutter.RemoteDesktop.Session";

}  // namespace

RemoteKeys::RemoteKeys() : bus_(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
  if (!bus_) return;
  g_autoptr(GVariant) created =
      g_dbus_connection_call_sync(bus_, kService, "/org/gnome/Mutter/RemoteDesktop", kService, "CreateSession", nullptr,
                                  G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
  if (!created) return;
  gchar* path = nullptr;
  g_variant_get(created, "(o)", &path);
  g_autoptr(GVariant) started = g_dbus_connection_call_sync(bus_, kService, path, kSessionInterface, "Start", nullptr,
                                                            nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
  if (!started) {
    g_free(path);
    return;
  }
  // Takes over the string that g_variant_get allocated for "(o)"; the destructor frees it.
  session_ = path;
}

RemoteKeys::~RemoteKeys() {
  if (session_) {
    g_autoptr(GVariant) stopped =
        g_dbus_connection_call_sync(bus_, kService, session_, kSessionInterface, "Stop", nullptr, nullptr,
                                    G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    g_free(session_);
  }
  // The session bus connection is shared within the process, so this drops one reference and does
  // not close it.
  if (bus_) g_object_unref(bus_);
}

bool RemoteKeys::chord(std::initializer_list<unsigned> keysyms) {
  if (!session_) return false;
  std::vector<std::pair<unsigned, bool>> events;
  std::transform(keysyms.begin(), keysyms.end(), std::back_inserter(events),
                 [](unsigned keysym) { return std::make_pair(keysym, true); });
  // Releases mirror the presses: chord({1, 2}) sends (1, true), (2, true), (2, false), (1, false),
  // so a modifier given first stays held around the others.
  std::transform(std::rbegin(keysyms), std::rend(keysyms), std::back_inserter(events),
                 [](unsigned keysym) { return std::make_pair(keysym, false); });
  for (const auto& [keysym, pressed] : events) {
    g_autoptr(GVariant) sent = g_dbus_connection_call_sync(
        bus_, kService, session_, kSessionInterface, "NotifyKeyboardKeysym", g_variant_new("(ub)", keysym, pressed),
        nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (!sent) return false;
  }
  return true;
}

}  // namespace e2e
