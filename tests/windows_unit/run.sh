#!/usr/bin/env bash
# Runs the cross-built unit tests under Wine (WINEPREFIX and DISPLAY from the caller), less the
# patterns of excluded.txt, and prints gtest's summary with the count.
#   run.sh <windows-build>
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
program=$build/bin/_internal/veyra2_unit_tests.exe
[[ -f $program ]] || { echo "windows unit tests: $program is not built" >&2; exit 1; }

excluded=$(grep -v -E '^\s*(#|$)' "$here/excluded.txt" | awk '{print $1}' | paste -sd: -)
filter='*'
[[ -n $excluded ]] && filter="*-$excluded"
out=$build/unit-tests.out
# Without the debugger a crash ends the program at once, its test named last in the output; with
# it, Wine's debugger waits for good.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}winedbg.exe=d"
status=0
# From the build folder, where the tests that write a file for people to look at leave it.
(cd "$build" && wine "$program" --gtest_filter="$filter" --gtest_brief=1) >"$out" 2>&1 || status=$?
tr -d '\r' <"$out" | grep -v -E '^\s*$' | tail -n 60
echo "windows unit tests: $(tr -d '\r' <"$out" | grep -E '^\[==========\] [0-9]+ tests? from|^\[  (PASSED|SKIPPED) +\]|^\[  FAILED  \] [0-9]+ test' | tr '\n' ' ')"
exit "$status"
