#!/bin/sh
# Checks the layout (.clang-format) of the C++ lines that changed since BASE (default: the
# commit before HEAD), as CI does; the rest of a file is left as it stands. Prints the
# changes clang-format would make and exits non-zero when there are any.
#   scripts/format-check.sh [BASE]
set -eu
cd "$(dirname "$0")/.."

base="${1:-HEAD~1}"
if ! git rev-parse --verify -q "$base^{commit}" >/dev/null; then
  echo "format-check.sh: no commit $base to compare with (a shallow clone?); nothing checked"
  exit 0
fi
for tool in clang-format git-clang-format; do
  command -v "$tool" >/dev/null 2>&1 || { echo "format-check.sh: $tool not found; scripts/install-deps.sh --test installs it" >&2; exit 2; }
done
out=$(git clang-format --quiet --diff --extensions c,cc,cpp,h "$base" -- 2>&1 || true)
case "$out" in
  ""|*"no modified files to format"*|*"did not modify any files"*)
    echo "format-check.sh: the changed lines are formatted"
    exit 0 ;;
esac
printf '%s\n' "$out"
echo "format-check.sh: format the lines above (git clang-format $base)" >&2
exit 1
