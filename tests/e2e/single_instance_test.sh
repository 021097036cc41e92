#!/usr/bin/env bash
# Two real launchers on one display: the second start opens no window, brings the first one back
# and ends; once the first has ended, a new start is the first instance again.
launcher=$1
source "$(dirname "$0")/lib.sh"

work=$(mktemp -d)
pids=()
cleanup() { kill "${pids[@]}" 2>/dev/null || true; kill "$XVFB_PID" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
export MERIDAX_CLIENT_ROOT=$work
start_xvfb

open_launcher || fail "the first launcher opened no window"
first=$pid; pids+=("$first")

# Hide it, and cover it with another window.
xdotool windowunmap --sync "$win"
xmessage -name cover -geometry 1280x800+0+0 "cover" & pids+=($!)
wait_until 'xdotool search --onlyvisible --classname cover >/dev/null 2>&1' || fail "no covering window"

"$launcher" & second=$!
wait_until '! kill -0 '"$second"' 2>/dev/null' 10 || fail "the second launcher did not end"
wait "$second" || fail "the second launcher ended with an error"

[[ $(launcher_windows | wc -l) -eq 1 ]] || fail "a second launcher window appeared"
[[ $(map_state "$win") == IsViewable ]] || fail "the first window was not restored"
top=$(xwininfo -root -children | grep -E '^ +0x' | head -1 | awk '{print $1}')
[[ $((top)) -eq $((win)) ]] || fail "the first window was not raised (top is $top, launcher is $win)"

kill "$first"; wait "$first" 2>/dev/null || true
"$launcher" & third=$!; pids+=("$third")
wait_until '[[ -n "$(launcher_windows)" ]]' || fail "after the first ended, a new start opened no window"
kill -0 "$third" || fail "the new start did not stay open"
echo "single instance: ok"
