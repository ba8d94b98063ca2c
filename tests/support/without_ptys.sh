#!/usr/bin/env bash
# without_ptys E2E_TESTS SHIM FILTER: runs the end-to-end tests that FILTER
# names on a machine that has no pty to give (the no_pty_shim library
# preloaded) and checks that they hold no danger there: every one of them
# fails by itself, the start failure named; the run ends; the helper never
# had to refuse an id (nothing ran on after a failed start); and not one
# signal was asked for process 0, -1 or 1 (the shim would have recorded it).
# A cross build's tests run under the emulator that OST_EMULATOR names.
set -uo pipefail
tests=$1 shim=$2 filter=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "without_ptys: $1" >&2
  sed 's/^/  | /' "$scratch/out" >&2
  exit 1
}

ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" OST_SIGNAL_LOG="$scratch/signals" \
  LD_PRELOAD="$shim" ${OST_EMULATOR:+"$OST_EMULATOR"} "$tests" --gtest_filter="$filter" >"$scratch/out" 2>&1
code=$?

ran=$(grep -c '^\[ RUN      \]' "$scratch/out")
failed=$(grep -cE '^\[  FAILED  \] .* \([0-9]+ ms\)$' "$scratch/out")
# Under emulation a test of the emulator's list skips before it starts anything.
skipped=$(grep -cE '^\[  SKIPPED \] .* \([0-9]+ ms\)$' "$scratch/out")
[ "$ran" -gt 0 ] || fail "no test ran under the filter $filter"
[ "$code" -ne 0 ] || fail "the run passed without ptys"
[ "$failed" -eq $((ran - skipped)) ] || fail "$ran tests ran, $failed failed: each must fail without a pty"
grep -qE 'forkpty failed|posix_openpt|openpty' "$scratch/out" || fail "no test named the pty it could not have"
if grep -q 'refused process id' "$scratch/out"; then fail "a test went on after a failed start"; fi
if [ -s "$scratch/signals" ]; then
  cat "$scratch/signals" >&2
  fail "a signal was asked for process 0, -1 or 1"
fi
echo "without_ptys: $ran tests failed cleanly, no signal to 0, -1 or 1"
