#!/bin/sh
# Runs a command inside a private X server (Xvfb) with a real window manager (openbox), and
# with a private HOME and XDG directories so that no test touches the user's own data. With
# KORVI_E2E_WAYLAND=1 the display is a headless Wayland compositor (mutter) instead, on the
# run's session bus, where its remote-desktop interface gives the tests a keyboard.
#   run-under-display.sh COMMAND [ARG...]
set -eu

work=$(mktemp -d "${TMPDIR:-/tmp}/korvi-e2e.XXXXXX")
cleanup() {
  [ -n "${a11y_pid:-}" ] && kill "$a11y_pid" 2>/dev/null || true
  [ -n "${bus_pid:-}" ] && kill "$bus_pid" 2>/dev/null || true
  [ -n "${wm_pid:-}" ] && kill "$wm_pid" 2>/dev/null || true
  [ -n "${mutter_pid:-}" ] && kill "$mutter_pid" 2>/dev/null || true
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

# wait_for_start WHAT LOG TENTHS COMMAND...: runs COMMAND every tenth of a second until it
# succeeds; after TENTHS tries says that WHAT did not start, shows its LOG and ends the run.
wait_for_start() {
  what=$1 log=$2 tries=$3
  shift 3
  i=0
  until "$@" >/dev/null 2>&1; do
    i=$((i + 1))
    [ $i -gt "$tries" ] && { echo "$what did not start" >&2; cat "$log" >&2; exit 1; }
    sleep 0.1
  done
}
mutter_ready() {
  [ -S "$work/runtime/wayland-e2e" ] && dbus-send --session --print-reply --dest=org.freedesktop.DBus \
    /org/freedesktop/DBus org.freedesktop.DBus.GetNameOwner string:org.gnome.Mutter.RemoteDesktop
}
window_manager_ready() { xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"; }

mkdir -p "$work/home" "$work/data" "$work/cache" "$work/config" "$work/runtime" "$work/tmp"
chmod 700 "$work/runtime"
export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" TMPDIR="$work/tmp"
# Software rendering keeps the runs alike on machines without a GPU.
export LIBGL_ALWAYS_SOFTWARE=1 NO_AT_BRIDGE=1 MESA_SHADER_CACHE_DISABLE=true

# A session bus of the run's own, as a desktop has one, that starts no services by itself:
# the tests put on it what they need (a file manager, for instance).
cat >"$work/session-bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$work/runtime</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
exec 4>"$work/bus-address"
dbus-daemon --config-file="$work/session-bus.conf" --nofork --print-address=4 >"$work/bus.log" 2>&1 &
bus_pid=$!
exec 4>&-
wait_for_start dbus-daemon "$work/bus.log" 100 test -s "$work/bus-address"
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/bus-address")
export DBUS_SESSION_BUS_ADDRESS

if [ "${KORVI_E2E_WAYLAND:-}" = 1 ]; then
  unset DISPLAY
  mutter --headless --wayland --no-x11 --wayland-display wayland-e2e --virtual-monitor 1280x800 \
    >"$work/mutter.log" 2>&1 &
  mutter_pid=$!
  # The compositor is ready once its socket exists and its remote-desktop name is on the bus.
  wait_for_start mutter "$work/mutter.log" 200 mutter_ready
  export WAYLAND_DISPLAY=wayland-e2e GDK_BACKEND=wayland
else
  # Xvfb picks a free display number itself and reports it on the given descriptor.
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  exec 3>&-
  wait_for_start Xvfb "$work/xvfb.log" 100 test -s "$work/display"
  DISPLAY=":$(cat "$work/display")"
  export DISPLAY

  openbox --sm-disable >"$work/wm.log" 2>&1 &
  wm_pid=$!
  # The window manager owns the screen once it has set _NET_SUPPORTING_WM_CHECK.
  wait_for_start openbox "$work/wm.log" 100 window_manager_ready
fi

# Tests that read the window as a screen reader does get an accessibility bus and the
# toolkit's bridge to it.
if [ "${KORVI_E2E_ACCESSIBILITY:-}" = 1 ]; then
  unset NO_AT_BRIDGE
  export GTK_A11Y=atspi
  /usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/a11y.log" 2>&1 &
  a11y_pid=$!
  wait_for_start "the accessibility bus" "$work/a11y.log" 100 \
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress
fi

set +e
"$@"
status=$?
exit $status
