# Display scaling under Wine, sourced by run.sh: at 96, 120, 144 and 192 DPI (Wine's LogPixels,
# the system DPI that a per-monitor aware program reads for every monitor) the window is 1000 x 668
# times the scale in pixels; its screen is compared with the Linux launcher's at the same
# VEYRA2_SCALE; a news item, the language button and the play button answer clicks at their scaled
# places; and the start-up trace says whether the frame was reduced (never at 192 DPI).
# The windows at 200 % do not fit the suite's 1280 x 1024 display, so the case runs on one of its
# own, 2560 x 1600.
source "$repo/scripts/lib/xvfb.sh"

# The scale a LogPixels value stands for, as the launcher computes it.
scale_of_dpi() { python3 -c "print(f'{$1 / 96:g}')"; }
# The logical $2 in window pixels at scale $1, rounded to the nearest as the launcher does.
scaled_px() { python3 -c "import math; v = $2 * $1; print(int(math.floor(abs(v) + 0.5)) * (1 if v >= 0 else -1))"; }

set_wine_dpi() {
  end_wine_processes
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1 || return 1
  # Wine reads the setting when its server starts.
  end_wine_processes
}

# The share of pixels that differ by more than a tenth of the range in any channel, against the
# limit compare_screenshots states for the unscaled window (1.5 %): the scaled frames are the same
# surface reduced to another size by the same filter, so what differs is again glyph edges and the
# play button's turning rim.
compare_scaled_screenshots() {
  local windows=$1 linux=$2 diff=$3 size pixels total share rmse
  size=$(identify -format '%w %h' "$windows")
  total=$(( ${size% *} * ${size#* } ))
  pixels=$(compare -metric AE -fuzz 10% "$windows" "$linux" "$diff" 2>&1 >/dev/null | cut -d' ' -f1)
  share=$(python3 -c "print(f'{100 * float($pixels) / $total:.2f}')")
  rmse=$(compare -metric RMSE "$windows" "$linux" null: 2>&1 | sed 's/.*(\(.*\))/\1/')
  echo "  differ from Linux in $pixels of $total pixels by more than 10% ($share%); RMSE $rmse (0..1)"
  python3 -c "import sys; sys.exit(0 if float($pixels) / $total <= ${VEYRA2_LOOK_TOLERANCE:-0.015} else 1)" ||
    { case_fail "the Windows screen differs from the Linux one in more than ${VEYRA2_LOOK_TOLERANCE:-0.015} of its pixels"; return 1; }
}

# How dark the window is under the article's veil: the mean grey of a strip left of the article.
scale_darkness() { convert "$1" -crop "$2" -colorspace Gray -format '%[fx:int(mean*1000)]' info:; }

scale_case_at() {
  local dpi=$1 scale want got shot trace px py status=0
  scale=$(scale_of_dpi "$dpi")
  want="$(scaled_px "$scale" 1000)x$(scaled_px "$scale" 668)"
  set_wine_dpi "$dpi" || { case_fail "$dpi DPI: LogPixels could not be set"; return 1; }
  rm -f "$client/launcher_lang.txt" "$client/client-started.txt"
  trace="$out/scale-$dpi.trace"
  rm -f "$trace"
  VEYRA2_TRACE=$(windows_path "$trace") open_launcher "$exe" "$out/scale-$dpi.out" ||
    { case_fail "$dpi DPI: no launcher window"; return 1; }
  shot="$out/scale-$dpi-windows.png"
  wait_until 'win=$(launcher_windows | head -n 1); [[ -n $win ]] && window_drawn_at "$win" "$shot"' 60 ||
    { case_fail "$dpi DPI: the window was never drawn"; return 1; }
  sleep 8  # feeds and thumbnails in, the client check done
  win=$(launcher_windows | head -n 1)
  import -window "$win" "$shot" || { case_fail "$dpi DPI: no screenshot"; return 1; }
  got=$(xwininfo -id "$win" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')
  echo "  $dpi DPI (scale $scale): window $got, screenshot $(identify -format '%wx%h' "$shot")"
  [[ $got == "$want" ]] || { case_fail "$dpi DPI: the window is $got, not $want"; status=1; }

  local fit
  fit=$(tr -d '\r' <"$trace" 2>/dev/null | sed -n 's/^startup \(frame-[a-z-]*\) .*/\1/p' | head -n 1)
  echo "  $dpi DPI: the first frame was ${fit:-(no trace line)}"
  if [[ $dpi == 192 ]]; then
    [[ $fit == frame-shown-as-drawn ]] || { case_fail "192 DPI: the frame was not shown as drawn"; status=1; }
  else
    [[ $fit == frame-reduced ]] || { case_fail "$dpi DPI: the frame was not reduced"; status=1; }
  fi

  # The first news item, logical (800, 150), opens the article: its veil darkens the hero.
  local strip before after
  strip="$(scaled_px "$scale" 300)x$(scaled_px "$scale" 60)+$(scaled_px "$scale" 20)+$(scaled_px "$scale" 400)"
  before=$(scale_darkness "$shot" "$strip")
  for _ in $(seq 10); do
    win=$(launcher_windows | head -n 1)
    xdo mousemove --window "$win" "$(scaled_px "$scale" 800)" "$(scaled_px "$scale" 150)" click 1 2>/dev/null
    sleep 1
    import -window "$win" "$out/scale-$dpi-article.png" 2>/dev/null || continue
    after=$(scale_darkness "$out/scale-$dpi-article.png" "$strip")
    (( after < before )) && break
  done
  echo "  $dpi DPI: news item clicked, grey under the article ${before} -> ${after:-?}"
  (( ${after:-1000} < before )) || { case_fail "$dpi DPI: the news item did not open the article"; status=1; }
  # Escape closes it; should the key not reach the window, a click beside the hero does (the
  # article's veil takes a click anywhere outside it).
  xdo key --window "$win" Escape 2>/dev/null
  sleep 0.5
  xdo mousemove --window "$win" "$(scaled_px "$scale" 8)" "$(scaled_px "$scale" 300)" click 1 2>/dev/null
  sleep 0.5

  # The language button, logical (861, 36): the choice is written to the client root.
  xdo mousemove --window "$win" "$(scaled_px "$scale" 861)" "$(scaled_px "$scale" 36)" click 1 2>/dev/null
  wait_until '[[ $(tr -d "\r\n" <"$client/launcher_lang.txt" 2>/dev/null) == en ]]' 10 ||
    { case_fail "$dpi DPI: the language button did not answer"; status=1; }
  echo "  $dpi DPI: language button clicked, language $(tr -d '\r\n' <"$client/launcher_lang.txt" 2>/dev/null)"

  # The play button, logical (880, 630): the client starts and the launcher ends.
  for _ in $(seq 30); do
    win=$(launcher_windows | head -n 1)
    [[ -n $win ]] || break
    xdo mousemove --window "$win" "$(scaled_px "$scale" 880)" "$(scaled_px "$scale" 630)" click 1 2>/dev/null
    wait_until '[[ -s "$client/client-started.txt" ]]' 1 && break
  done
  [[ -s "$client/client-started.txt" ]] || { case_fail "$dpi DPI: the play button did not start the client"; status=1; }
  echo "  $dpi DPI: play button clicked, client started: $([[ -s "$client/client-started.txt" ]] && echo yes || echo no)"
  end_wine_processes
  rm -f "$client/launcher_lang.txt"

  # The Linux launcher at the same scale, on the same site and a copy of the same client state.
  rm -rf "$out/scale-linux-client"
  cp -a "$client" "$out/scale-linux-client"
  rm -f "$out/scale-linux-client/client-started.txt"
  (
    export MERIDAX_CLIENT_ROOT=$out/scale-linux-client SDL_VIDEODRIVER=x11 VEYRA2_SCALE=$scale
    for _ in 1 2 3 4 5 6; do
      "$out/linux-package/Veyra 2.exe" >"$out/scale-$dpi-linux.out" 2>&1 &
      pid=$!
      wait_until '[[ -n "$(launcher_windows)" ]] || ! kill -0 '"$pid"' 2>/dev/null' 30 || exit 1
      [[ -n "$(launcher_windows)" ]] && break
      sleep 5
    done
    [[ -n "$(launcher_windows)" ]] || exit 1
    sleep 8  # as on Windows: the card pages turn every 10 s
    import -window "$(launcher_windows | head -n 1)" "$out/scale-$dpi-linux.png"
    kill "$pid"; wait "$pid" 2>/dev/null
    exit 0
  ) || { case_fail "$dpi DPI: the Linux launcher opened no window"; return 1; }
  compare_scaled_screenshots "$shot" "$out/scale-$dpi-linux.png" "$out/scale-$dpi-difference.png" || status=1
  return $status
}

# A drawn screen, not an empty canvas: the pixels vary.
window_drawn_at() {
  import -window "$1" "$2" 2>/dev/null &&
    (( $(convert "$2" -colorspace Gray -format '%[fx:int(standard_deviation*1000)]' info:) > 20 ))
}

case_scale() {
  local saved_display=$DISPLAY saved_xvfb=${XVFB_PID:-} status=0 dpi
  [[ -x "$out/linux-package/Veyra 2.exe" ]] ||
    "$repo/scripts/package" "$linux_build" "$out/linux-package" --extra-ca "$ca" >/dev/null ||
    { case_fail "the Linux package failed"; return 1; }
  end_wine_processes
  start_private_xvfb 2560x1600x24 || { case_fail "no X server for the scaled windows"; return 1; }
  local scale_xvfb=$XVFB_PID
  for dpi in 96 120 144 192; do
    scale_case_at "$dpi" || status=1
  done
  set_wine_dpi 96
  kill "$scale_xvfb" 2>/dev/null
  export DISPLAY=$saved_display
  XVFB_PID=$saved_xvfb
  return $status
}
