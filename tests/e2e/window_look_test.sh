#!/usr/bin/env bash
# The real window under an X server, captured as the player sees it: the composed frame with the
# play button's animated image over it. The screenshot stays in the build tree to be looked at.
launcher=$1
source "$(dirname "$0")/lib.sh"

work=$(mktemp -d)
shots=${VEYRA2_SCREENSHOT_DIR:-$PWD/screenshots}
mkdir -p "$shots"
cleanup() { kill "${pid:-}" 2>/dev/null || true; kill "$XVFB_PID" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
export MERIDAX_CLIENT_ROOT=$work
start_xvfb

open_launcher || fail "no launcher window"
# The feeds fail fast and the update posts ready; on a loaded machine the first frames can take a
# while, so the screenshot is taken once the window holds a drawn screen (or after 15 s).
shot="$shots/window.png"
wait_until 'window_drawn "$win" "$shot"' 15 || true
sleep 1  # the status line and the play button's frame settle
import -window "$win" "$shot" || fail "no screenshot"
echo "screenshot: $shot"

[[ $(identify -format '%wx%h' "$shot") == 1000x668 ]] || fail "the window is $(identify -format '%wx%h' "$shot")"
# A drawn screen, not an empty canvas: the pixels vary.
spread=$(convert "$shot" -colorspace Gray -format '%[fx:standard_deviation*1000]' info:)
(( ${spread%.*} > 20 )) || fail "the window looks blank (spread $spread)"
# The play button's image sits over the frame: its face is blue and its rim golden, far from the
# dark ground the frame has there.
read -r r g b < <(convert "$shot" -format '%[fx:int(255*p{880,631}.r)] %[fx:int(255*p{880,631}.g)] %[fx:int(255*p{880,631}.b)]\n' info:)
(( b > 40 )) || fail "no play button face at (880, 631): $r $g $b"
echo "window look: ok"
