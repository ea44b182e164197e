#!/bin/sh
# Builds the libFuzzer targets with clang in build/fuzz and runs each one for a bounded time
# on a scratch copy of its seed corpus (the committed corpus in fuzz/corpus is never grown).
# Exits non-zero when any target finds a crash, a leak, a sanitizer report or a timeout;
# the reproducer is left under build/fuzz/run/<target>/artifacts/.
#   scripts/fuzz.sh [seconds-per-target] [extra libFuzzer options...]   (default 30 seconds)
set -eu
cd "$(dirname "$0")/.."

seconds="${1:-30}"
[ $# -gt 0 ] && shift
dir=build/fuzz
targets="fuzz_decode_chunk fuzz_installer_name fuzz_progress_percent fuzz_command_args fuzz_origin_matcher"

if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz.sh: clang++ not found; scripts/install-deps.sh --test installs clang and libclang-rt-14-dev" >&2
  exit 2
fi

CC=clang CXX=clang++ cmake -S . -B "$dir" -DKORVI_FUZZ=ON -DKORVI_BUILD_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" -j2 --target fuzz_targets

failed=""
for target in $targets; do
  work="$dir/run/$target"
  rm -rf "$work"
  mkdir -p "$work/corpus" "$work/artifacts"
  cp fuzz/corpus/"$target"/* "$work/corpus/"
  echo "== $target: $seconds s"
  # Extra options come last so that they can override the defaults.
  # shellcheck disable=SC2068
  if "$dir/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$work/artifacts/" $@ "$work/corpus" >"$work/log" 2>&1; then
    grep -E '^#[0-9]+[[:space:]]+DONE' "$work/log" | tail -n 1 || true
    grep -E '^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)' "$work/log" || true
  else
    failed="$failed $target"
    echo "!! $target failed; log: $work/log" >&2
    tail -n 40 "$work/log" >&2
  fi
done

if [ -n "$failed" ]; then
  echo "fuzz.sh: findings in:$failed" >&2
  exit 1
fi
echo "fuzz.sh: no findings"
