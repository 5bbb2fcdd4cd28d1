#!/usr/bin/env bash
# Runs one test program and fails unless it ran to its end: a test that ends
# the process early with code 0 must not pass silently.
out=$(mktemp)
"$@" 2>&1 | tee "$out"
code=${PIPESTATUS[0]}
if [ "$code" -ne 0 ]; then rm -f "$out"; exit "$code"; fi
if ! grep -q '^\[  PASSED  \]' "$out" || grep -q '^\[  FAILED  \]' "$out"; then
  echo "test program ended before its summary" >&2
  rm -f "$out"
  exit 1
fi
rm -f "$out"
