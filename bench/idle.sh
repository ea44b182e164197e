#!/bin/sh
# Idle CPU (window visible and minimized) and memory over time of the shell on a "live panel"
# page, against MiniBrowser and Chromium --app, inside a private X server. Figures only.
#   bench/idle.sh [--port P] [--rounds N] [--quiet S] [--settle S] [--checkpoints A,B,C] [--build-dir DIR] [--no-build]
#     --quiet S            seconds of each CPU measurement (default 60)
#     --checkpoints A,B,C  seconds at which memory is read (default 60,600,1800)
#     --leave-out PARTS    parts of the page left out (spinner, clock, churn), to see where CPU goes
#     --rounds 0           memory only
#     --baseline PROGRAM   another build of the shell on the same panel address, run alongside
#     --trace FILE         the memory and CPU seconds of every process kind, each minute, added to FILE
#   A short run: bench/idle.sh --rounds 1 --quiet 15 --settle 5 --checkpoints 20,40,80
set -eu

repo=$(cd "$(dirname "$0")/.." && pwd)
port=47832  # the panel address is compiled in; its own port, so that bench/startup.sh can run beside it
build_dir="$repo/build/bench-idle"
build=yes
pass=""
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) build_dir=$2; shift 2 ;;
    --port) port=$2; shift 2 ;;  # another run of this benchmark may hold the default one
    --no-build) build=no; shift ;;
    --rounds|--quiet|--settle|--checkpoints|--only|--leave-out|--trace|--baseline) pass="$pass $1 $2"; shift 2 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done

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
fi
program="$build_dir/bin/korvi-waste-management"
[ -x "$program" ] || { echo "no program at $program" >&2; exit 1; }
command -v xdotool >/dev/null 2>&1 || { echo "xdotool is missing: scripts/install-deps.sh --test" >&2; exit 1; }

bus=""
command -v dbus-run-session >/dev/null 2>&1 && bus="dbus-run-session --"
# shellcheck disable=SC2086
exec "$repo/tests/e2e/run-under-display.sh" $bus /usr/bin/python3 "$repo/bench/idle.py" \
  --program "$program" --port "$port" $pass
