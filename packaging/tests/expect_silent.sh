#!/bin/sh
# Runs a validator and fails when it reports anything at all, since
# desktop-file-validate exits 0 even after hints and warnings.
out=$("$@" 2>&1)
status=$?
[ -n "$out" ] && printf '%s\n' "$out"
[ "$status" -eq 0 ] && [ -z "$out" ]
