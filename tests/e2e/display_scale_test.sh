#!/usr/bin/env bash
# The real window on a scaled display: VEYRA2_SCALE sizes it in window pixels, the picture is the
# frame at that size with the play button over it, and a click lands on the logical button under
# the pointer. The screenshots stay in the build tree, beside the unscaled one.
launcher=$1
source "$(dirname "$0")/lib.sh"

work=$(mktemp -d)
shots=${VEYRA2_SCREENSHOT_DIR:-$PWD/screenshots}
mkdir -p "$shots"
cleanup() { kill "${pid:-}" 2>/dev/null || true; kill "$XVFB_PID" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
# Room for the window at 200 %, 2000 x 1336.
start_private_xvfb 2560x1600x24 || fail "no X server could be started"

# Logical points of the screen, in the window's own pixels at scale $1.
scaled() { awk -v v="$2" -v s="$1" 'BEGIN { x = v * s; printf "%d", (x >= 0 ? int(x + 0.5) : -int(-x + 0.5)) }'; }

for scale in 1.5 2; do
  export MERIDAX_CLIENT_ROOT=$work/client-$scale
  mkdir -p "$MERIDAX_CLIENT_ROOT"
  VEYRA2_SCALE=$scale open_launcher || fail "no launcher window at $scale"
  tag=$(scaled "$scale" 100)
  shot="$shots/window_scale_$tag.png"
  wait_until 'window_drawn "$win" "$shot"' 15 || true
  sleep 1  # the status line and the play button's frame settle
  import -window "$win" "$shot" || fail "no screenshot at $scale"
  echo "screenshot: $shot"

  want="$(scaled "$scale" 1000)x$(scaled "$scale" 668)"
  got=$(xwininfo -id "$win" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')
  [[ $got == "$want" ]] || fail "at $scale the window is $got, not $want"
  [[ $(identify -format '%wx%h' "$shot") == "$want" ]] || fail "at $scale the screenshot is not $want"

  # The play button's face, blue, at its logical place scaled.
  read -r r g b < <(convert "$shot" -format "%[fx:int(255*p{$(scaled "$scale" 880),$(scaled "$scale" 631)}.r)] %[fx:int(255*p{$(scaled "$scale" 880),$(scaled "$scale" 631)}.g)] %[fx:int(255*p{$(scaled "$scale" 880),$(scaled "$scale" 631)}.b)]\n" info:)
  (( b > 40 )) || fail "at $scale no play button face: $r $g $b"

  # The language button, logical (861, 36): its label changes and the choice is stored.
  eval "$(xdotool getwindowgeometry --shell "$win")"
  xdotool mousemove "$((X + $(scaled "$scale" 861)))" "$((Y + $(scaled "$scale" 36)))" click 1
  wait_until '[[ $(cat "$MERIDAX_CLIENT_ROOT/launcher_lang.txt" 2>/dev/null) == en ]]' 10 ||
    fail "at $scale the language button did not answer the click"
  sleep 0.5
  after="$shots/window_scale_${tag}_english.png"
  import -window "$win" "$after" || fail "no screenshot after the click at $scale"
  crop="$(scaled "$scale" 42)x$(scaled "$scale" 42)+$(scaled "$scale" 840)+$(scaled "$scale" 15)"
  convert "$shot" -crop "$crop" +repage "$work/before.png"
  convert "$after" -crop "$crop" +repage "$work/after.png"
  changed=$(compare -metric AE "$work/before.png" "$work/after.png" null: 2>&1 || true)
  (( ${changed%% *} > 0 )) || fail "at $scale the language button looks the same after the click"
  echo "scale $scale: window $got, language button hit"

  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=
done
echo "display scale: ok"
