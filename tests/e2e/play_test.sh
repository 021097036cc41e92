#!/usr/bin/env bash
# A click on the play button starts the game client in the client folder with VEYRA2_LAUNCHER=1,
# and the launcher ends.
launcher=$1
source "$(dirname "$0")/lib.sh"

work=$(mktemp -d)
cleanup() { kill "${pid:-}" 2>/dev/null || true; kill "$XVFB_PID" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
export MERIDAX_CLIENT_ROOT=$work
cat > "$work/Veyra 2 Client.exe" <<'SH'
#!/bin/sh
printf '%s|%s' "$VEYRA2_LAUNCHER" "$(pwd)" > started.txt
SH
chmod +x "$work/Veyra 2 Client.exe"
start_xvfb

open_launcher || fail "no launcher window"
# The play button is at (778, 601) 206 x 60 in window coordinates. A click before the update has
# posted ready only writes a status line, so click until the client starts.
for _ in $(seq 30); do
  xdo mousemove --window "$win" 880 630 click 1 2>/dev/null || true
  for _ in $(seq 10); do
    [[ -s "$work/started.txt" ]] && break 2
    sleep 0.05
  done
done
[[ -s "$work/started.txt" ]] || fail "the client was not started"
[[ $(cat "$work/started.txt") == "1|$work" ]] || fail "client saw: $(cat "$work/started.txt")"
wait_until '! kill -0 '"$pid"' 2>/dev/null' 10 || fail "the launcher did not end after starting the client"
echo "play: ok"
