#!/bin/sh
# Makes sure the local user the update tests attack with exists, and writes "uid gid" of it
# to the file named by $1. Needs root; exits non-zero when the user cannot be had.
set -eu
PATH=/usr/sbin:/usr/bin:/sbin:/bin
name=korvi-test-other
if ! id -u "$name" >/dev/null 2>&1; then
  useradd --system --no-create-home --shell /usr/sbin/nologin "$name"
fi
printf '%s %s\n' "$(id -u "$name")" "$(id -g "$name")" > "$1"
