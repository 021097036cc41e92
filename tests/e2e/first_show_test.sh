#!/usr/bin/env bash
# The window appears once, and already as it stays: borderless, at its place and size. Nothing
# decorated, centred or of another size is ever mapped on the way.
launcher=$1
build=$2
source "$(dirname "$0")/lib.sh"

work=$(mktemp -d)
cleanup() { kill "${pid:-}" "${probe:-}" 2>/dev/null || true; kill "$XVFB_PID" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
export MERIDAX_CLIENT_ROOT=$work
start_xvfb
wait_for_other_launchers

"$build/tests/veyra2_x11_map_probe" 12 "Veyra 2" >"$work/maps" & probe=$!
wait_until '[[ -s $work/maps ]]' 10 || fail "the map probe did not start"
open_launcher || fail "no launcher window"
sleep 4  # whatever the launcher does to its window after the first frame has happened by now
wait "$probe"
probe=
sed 's/^/  /' "$work/maps"

maps=$(grep -c '^map' "$work/maps")
[[ $maps -eq 1 ]] || fail "the window was mapped $maps times"
# The screen is 1280 x 800: x = (1280 - 1000) / 2, y = (800 - 668) / 3 rounded down.
grep -q '^map window=0x[0-9a-f]* x=140 y=44 width=1000 height=668 decorations=0$' "$work/maps" ||
  fail "the first map is not borderless at (140, 44) and 1000 x 668"
! grep -q '^unmap' "$work/maps" || fail "the window was hidden again after its first show"
echo "first show: ok"
