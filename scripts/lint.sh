#!/bin/sh
# Static analysis of our own C++ sources: cppcheck (suppressions in .cppcheck-suppressions)
# and clang-tidy (checks in .clang-tidy), both on the compile database of a normal build
# configured in build/lint. Generated sources (the embedded resources under the build tree)
# are left out. Exits non-zero when either tool reports anything.
#   scripts/lint.sh [jobs]   (default 2)
set -eu
cd "$(dirname "$0")/.."

jobs="${1:-2}"
dir=build/lint

# Sources not yet brought under the checks: their findings are known and listed here until
# they are fixed. Paths relative to the top directory; a trailing "/" takes a whole tree.
pending=""

for tool in cppcheck clang-tidy run-clang-tidy python3; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "lint.sh: $tool not found; scripts/install-deps.sh --test installs it" >&2
    exit 2
  fi
done

cmake -S . -B "$dir" -DKORVI_BUILD_TESTS=ON >/dev/null

# The database of our own translation units, for both tools.
mkdir -p "$dir/ours"
python3 - "$PWD" "$dir" "$pending" <<'PY'
import json, os, sys
top, build, pending = sys.argv[1], os.path.join(sys.argv[1], sys.argv[2]), sys.argv[3].split()
entries = json.load(open(os.path.join(build, "compile_commands.json")))
def ours(path):
    path = os.path.realpath(path)
    if not path.startswith(top + os.sep) or path.startswith(build + os.sep):
        return False
    relative = os.path.relpath(path, top)
    return not any(relative == p or (p.endswith("/") and relative.startswith(p)) for p in pending)
kept = [e for e in entries if ours(os.path.join(e["directory"], e["file"]))]
json.dump(kept, open(os.path.join(build, "ours", "compile_commands.json"), "w"), indent=1)
print(f"lint.sh: {len(kept)} translation units")
PY

status=0

echo "== cppcheck"
mkdir -p "$dir/cppcheck"
cppcheck --project="$dir/ours/compile_commands.json" --std=c++20 \
  --enable=warning,performance,portability --library=gtk --library=googletest --library=posix \
  --inline-suppr --suppressions-list=.cppcheck-suppressions --error-exitcode=1 \
  --cppcheck-build-dir="$dir/cppcheck" -j"$jobs" --quiet \
  --template='{file}:{line}:{column}: {severity}: {message} [{id}]' || status=1

echo "== clang-tidy"
# run-clang-tidy fails when any file has a finding; it always colours, so the log is
# stripped of colour codes before the findings are picked out of it.
run-clang-tidy -p "$dir/ours" -j "$jobs" -quiet >"$dir/clang-tidy.raw" 2>&1 || status=1
sed 's/\x1b\[[0-9;]*m//g' "$dir/clang-tidy.raw" >"$dir/clang-tidy.log"
grep -E ': (warning|error): ' "$dir/clang-tidy.log" | sort -u || true

if [ "$status" -ne 0 ]; then
  echo "lint.sh: findings (full clang-tidy output in $dir/clang-tidy.log)" >&2
  exit 1
fi
echo "lint.sh: clean"
