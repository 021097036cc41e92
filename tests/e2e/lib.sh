# Shared by the end-to-end scripts: a private X server and small waits. Sourced, not run.
set -euo pipefail

fail() { echo "FAIL: $*" >&2; exit 1; }

# No script reaches the project's real site: an empty address fails at once, and every feed and
# request takes its failure path.
for v in UPDATER_URL NEWS_URL REPORT_URL LAUNCHER_INFO ASSINATURA_URL DESTAQUES_URL PARCEIROS_URL \
         YOUTUBE_URL ONLINE_URL METRICA_URL; do
  export "MERIDAX_$v="
done

# The scripts drive X windows: the launcher must not try another display server first.
unset WAYLAND_DISPLAY
export SDL_VIDEODRIVER=x11

source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/xvfb.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/waits.sh"

# Starts a private Xvfb and exports DISPLAY; sets XVFB_PID.
start_xvfb() { start_private_xvfb 1280x800x24 || fail "no X server could be started"; }

# Waits up to 60 seconds for launchers that earlier tests started to end: under AddressSanitizer a
# launcher's exit (the leak check) can outlast its test, and while it holds the single-instance
# name, a launcher started by something that cannot retry (the swapper) only raises it and ends.
wait_for_other_launchers() {
  wait_until '! launchers_running >/dev/null' 60 ||
    { echo "launchers still running:" >&2; launchers_running >&2 || true; }
}

# Lists the launcher processes of this machine (the packaged "Veyra 2.exe" and the development
# "veyra2-launcher"); fails when there are none. One name per pgrep: pgrep matches none at all for
# a pattern longer than the 15 characters of a process name, alternatives included.
launchers_running() {
  local found=1
  pgrep -a -x 'Veyra 2\.exe' && found=0
  pgrep -a -x 'veyra2-launcher' && found=0
  return $found
}

# Whether window $1 holds a drawn screen, not an empty canvas (its pixels vary); the screenshot is
# left in $2.
window_drawn() {
  import -window "$1" "$2" 2>/dev/null &&
    (( $(convert "$2" -colorspace Gray -format '%[fx:int(standard_deviation*1000)]' info:) > 20 ))
}

map_state() { xwininfo -id "$1" | sed -n 's/.*Map State: //p'; }

# Starts "$launcher" in the background and waits up to 30 seconds for its window; sets pid and win.
# A start that ends at once met another launcher of this user (one a test before may still be
# closing) and is tried again. On failure the launcher's output and the launchers running are shown.
open_launcher() {
  local out attempt
  out=$(mktemp)
  for attempt in 1 2 3 4 5; do
    "$launcher" >"$out" 2>&1 & pid=$!
    wait_until '[[ -n "$(launcher_windows)" ]] || ! kill -0 '"$pid"' 2>/dev/null' 30 || true
    win=$(launcher_windows | head -n 1)
    [[ -n $win ]] && { rm -f "$out"; return 0; }
    kill -0 "$pid" 2>/dev/null && break
    sleep 2
  done
  echo "--- launcher output (attempt $attempt):" >&2; cat "$out" >&2; rm -f "$out"
  echo "--- launchers running:" >&2; pgrep -a -f "$(basename "$launcher")" >&2 || true
  return 1
}
