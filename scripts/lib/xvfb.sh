# Sourced, not run. start_private_xvfb [WxHxD]: starts Xvfb on a display of its own choosing and
# exports DISPLAY once the server accepts connections; sets XVFB_PID. Returns 1 when none starts.
# The server picks and reports the display itself (-displayfd), so a server of an earlier run
# that is still shutting down can never be mistaken for ours.
start_private_xvfb() {
  local screen=${1:-1280x800x24} number_file n
  number_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$number_file" >/dev/null 2>&1 &
  XVFB_PID=$!
  for _ in $(seq 200); do
    n=$(head -n 1 "$number_file" 2>/dev/null || true)
    if [[ -n $n ]]; then
      rm -f "$number_file"
      export DISPLAY=":$n"
      return 0
    fi
    kill -0 "$XVFB_PID" 2>/dev/null || break
    sleep 0.05
  done
  rm -f "$number_file"
  kill "$XVFB_PID" 2>/dev/null || true
  return 1
}
