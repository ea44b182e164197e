#!/bin/sh
# Start-up (first paint, load, second animation frame after the load, page on screen) and
# memory (before and after a text field takes the focus) of the shell against the same
# engine's MiniBrowser and Debian's Chromium, on a small and a live panel page, run by run in
# turn inside a private X server, then the command channel's round trip. Prints figures only; it judges nothing.
#   bench/startup.sh [--rounds N] [--baseline PROGRAM] [--build-dir DIR] [--no-build]
#     --rounds N          measured rounds, after one warm-up round (default 10)
#     --baseline PROGRAM  another build of the shell on the same panel address, run alongside
#     --build-dir DIR     where the benchmark build goes (default build/bench)
#     --no-build          use the program already in the build directory
#     --only NAMES        only these contenders (ours, baseline, MiniBrowser, Chromium), comma-separated
#     --pages NAMES       small, live or both (default small,live)
#     --settle S          seconds after the load, and after the focus, before memory is read (default 3)
set -eu

repo=$(cd "$(dirname "$0")/.." && pwd)
# The panel address is compiled in, so the page server's port is fixed.
port=47831
rounds=10
baseline=""
build_dir="$repo/build/bench"
build=yes
pass=""
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) rounds=$2; shift 2 ;;
    --baseline) baseline=$2; shift 2 ;;
    --build-dir) build_dir=$2; shift 2 ;;
    --no-build) build=no; shift ;;
    --only|--pages|--settle) pass="$pass $1 $2"; shift 2 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done

if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
"$repo/scripts/install-deps.sh" --test
if ! command -v chromium >/dev/null 2>&1; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends chromium
fi

if [ "$build" = yes ]; then
  mkdir -p "$build_dir"
  log="$build_dir/bench-build.log"
  echo "building the benchmark build in $build_dir (log: $log)"
  if ! { cmake -S "$repo" -B "$build_dir" -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
           -DKORVI_PANEL_URL="http://127.0.0.1:$port/panel.html" &&
         cmake --build "$build_dir" -j4 --target korvi-waste-management; } >"$log" 2>&1; then
    tail -n 30 "$log" >&2
    exit 1
  fi
  # The channel benchmark lives with the end-to-end tests; without it the round trip is skipped.
  if [ -f "$repo/tests/e2e/channel_bench.cpp" ]; then
    cmake --build "$build_dir" -j4 --target channel_bench >>"$log" 2>&1 || echo "channel_bench did not build" >&2
  fi
fi

program="$build_dir/bin/korvi-waste-management"
[ -x "$program" ] || { echo "no program at $program" >&2; exit 1; }

set -- --program "$program" --port "$port" --rounds "$rounds"
[ -n "$baseline" ] && set -- "$@" --baseline "$baseline"
# shellcheck disable=SC2086
set -- "$@" $pass
# A session bus, as on a desktop, so that no browser waits on a missing one.
bus=""
command -v dbus-run-session >/dev/null 2>&1 && bus="dbus-run-session --"
# shellcheck disable=SC2086
"$repo/tests/e2e/run-under-display.sh" $bus /usr/bin/python3 "$repo/bench/startup.py" "$@"

echo
echo "== command round trip (tests/e2e/channel_bench: page -> shell channel -> command handler -> page)"
if [ -x "$build_dir/tests/e2e/channel_bench" ]; then
  "$repo/tests/e2e/run-under-display.sh" "$build_dir/tests/e2e/channel_bench"
else
  echo "skipped: tests/e2e/channel_bench is not built here"
fi
