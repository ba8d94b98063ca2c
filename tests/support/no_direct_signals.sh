#!/usr/bin/env bash
# no_direct_signals SOURCE_DIR: fails, naming each line, when code under
# tests/, bench/ or fuzzers/ signals or waits for a process by itself in
# place of tests/support/child_process.h (signal_child, signal_child_group,
# wait_child, end_child), which refuse the ids that would reach every
# process (-1), the test's own group (0) or init (1). Only the helper itself
# and the pty-failure shim that guards kill() may make those calls; the
# host recipes' Python has one guarded group signal of its own
# (end_session() in tests/hosts/host_recipe.py).
set -uo pipefail
cd "$1" || exit 2

allowed='^(tests/support/child_process\.cpp|tests/support/no_pty_shim\.cpp|tests/support/no_direct_signals\.sh):'
allowed+='|^tests/hosts/host_recipe\.py:[0-9]+:        os\.killpg\(process\.pid, signal\.SIGKILL\)$'
found=0
report() {
  # Comments out before matching, so that prose about a kill() is no call.
  local hits
  hits=$(grep -rnE --include="$1" "$2" tests bench fuzzers 2>/dev/null | grep -Ev "$allowed" |
         awk -F: -v pattern="$2" -v comment="$3" '{
           line = $0; sub(/^[^:]*:[^:]*:/, "", line); sub(comment, "", line)
           if (line ~ pattern) print }')
  if [ -n "$hits" ]; then
    printf '%s\n' "$hits"
    found=1
  fi
}
c_calls='(^|[^A-Za-z0-9_.>])(kill|killpg|tkill|tgkill|sigqueue|pidfd_send_signal|waitpid|wait|wait3|wait4|waitid)[[:space:]]*\('
for ext in '*.c' '*.cc' '*.cpp' '*.h' '*.hpp'; do
  report "$ext" "$c_calls" '//.*'
done
report '*.py' '(^|[^A-Za-z0-9_.])os\.(kill|killpg|waitpid|wait|wait3|wait4)[[:space:]]*\(' '#.*'
report '*.sh' '(^|[;&|({[:space:]])kill([[:space:]]|$)' '#.*'
if [ "$found" -ne 0 ]; then
  echo "no_direct_signals: signal and wait for a child through tests/support/child_process.h only" >&2
  exit 1
fi
