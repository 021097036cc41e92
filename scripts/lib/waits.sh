# Sourced, not run: the small waits the scripts that drive the launcher's window share.

# Waits up to $2 seconds (default 10) for the shell command $1 to succeed.
wait_until() {
  local tries=$(( ${2:-10} * 20 ))
  for _ in $(seq "$tries"); do
    eval "$1" && return 0
    sleep 0.05
  done
  return 1
}

# xdotool, given up after 5 s: a search that met a window being destroyed under Wine was seen to
# wait for ever for the X server's answer, and every caller asks again or goes on anyway.
xdo() { timeout 5 xdotool "$@"; }

# The ids of the viewable windows titled exactly "Veyra 2" (under Wine, one X window per top-level).
launcher_windows() { xdo search --onlyvisible --name '^Veyra 2$' 2>/dev/null || true; }
