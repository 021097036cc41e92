# Sourced by run.sh.
#   x  a delta update under Wine: a 12 MiB archive changed in a few places inside is rebuilt from
#      the copy in place, fetching its index's top, the changed groups' chunk lists and the changed
#      chunks by single ranges (a small fraction of the file, counted by the server), and ends
#      byte for byte the new release's file with no ".part" left

case_delta() {
  local dsite=$out/delta-site dsource=$out/delta-release dclient="$games/Cliente Delta" dlog=$out/delta-sent.log
  local dpid status=0 durl
  rm -rf "$dsite" "$dsource" "$dclient"
  mkdir -p "$dsite" "$dsource/data" "$dclient"
  "$devserver" --site "$dsite" --port 0 --port-file "$out/delta.port" --state "$out/devserver-state" \
    --sent-log "$dlog" >"$out/delta-devserver.log" 2>&1 &
  dpid=$!
  wait_until '[[ -s $out/delta.port ]]' 30 || { case_fail "the delta site's server did not start"; kill "$dpid"; return 1; }
  durl=https://127.0.0.1:$(<"$out/delta.port")
  head -c $((12 << 20)) /dev/urandom >"$dsource/data/mundo.pak"
  echo "leia-me" >"$dsource/leia-me.txt"
  delta_publish() {
    "$release_tool" publish --key "$key" --client "$dsource" --site-url "$durl" --out "$dsite" \
      --launcher "$app" --launcher-version "$version"
  }
  delta_publish >/dev/null || { case_fail "publish failed"; kill "$dpid"; return 1; }
  [[ -s $dsite/cliente/data/mundo.pak.v2index && -s $dsite/cliente/data/mundo.pak.v2chunks ]] ||
    { case_fail "no chunk index published beside the archive"; kill "$dpid"; return 1; }
  (
    point_launcher_at "$durl"
    MERIDAX_CLIENT_ROOT=$(windows_path "$dclient")
    same_archive() { cmp -s "$dclient/data/mundo.pak" "$dsource/data/mundo.pak" && [[ ! -e "$dclient/data/mundo.pak.part" ]]; }

    open_launcher "$exe" "$out/x-first.out" || { case_fail "no launcher window"; exit 1; }
    wait_until 'same_archive && [[ -f "$dclient/.veyra2_cache.json" ]]' 120 ||
      { case_fail "the first release never arrived"; tr -d '\r' <"$app/veyra2-launcher.log" 2>/dev/null | tail -n 5; exit 1; }
    sleep 2
    end_wine_processes

    # The patch: three 4 KiB blocks rewritten and 1,000 bytes inserted, as a game's patch does.
    /usr/bin/python3 - "$dsource/data/mundo.pak" <<'PY'
import os, sys
path = sys.argv[1]
data = bytearray(open(path, "rb").read())
for fraction in (0.2, 0.5, 0.8):
    at = int(len(data) * fraction)
    data[at:at + 4096] = os.urandom(4096)
at = int(len(data) * 0.65)
data[at:at] = os.urandom(1000)
open(path, "wb").write(data)
PY
    delta_publish | grep '^delta' | sed 's/^/  publish: /'
    : >"$dlog"
    # Under a loaded machine Wine has once ended a start at once, silently: one more try says so.
    open_launcher "$exe" "$out/x-second.out" ||
      { echo "  no window on the second start: tried once more"; end_wine_processes; open_launcher "$exe" "$out/x-second-again.out"; } ||
      { case_fail "no launcher window on the second start"; exit 1; }
    wait_until 'same_archive' 120 ||
      { case_fail "the changed archive never arrived"; tr -d '\r' <"$app/veyra2-launcher.log" 2>/dev/null | tail -n 5; exit 1; }
    sleep 2
    end_wine_processes
    check_client_files "$dsite/updater.php" "$dclient" "$dsite/cliente" || exit 1
    local size fetched ranges
    size=$(stat -c %s "$dsource/data/mundo.pak")
    fetched=$(awk -F'\t' '$3 ~ /^GET \/cliente\/data\/mundo\.pak/ { sum += $2 } END { print sum + 0 }' "$dlog")
    ranges=$(awk -F'\t' '$1 == 206 && $3 ~ /^GET \/cliente\/data\/mundo\.pak\?/ { n++ } END { print n + 0 }' "$dlog")
    echo "  second start fetched $fetched bytes of the archive's $size (index included) in $ranges ranges of the file"
    grep -q $'\tGET /cliente/data/mundo.pak.v2index?v=' "$dlog" || { case_fail "the index's top was not asked for"; exit 1; }
    ((ranges >= 1)) || { case_fail "no range of the archive was asked for"; exit 1; }
    ((fetched * 10 < size)) || { case_fail "fetched $fetched bytes, not a tenth of $size"; exit 1; }
    ! find "$dclient" -name '*.part' | grep -q . || { case_fail "a .part was left"; exit 1; }
  ) || status=1
  end_wine_processes
  kill "$dpid" 2>/dev/null; wait "$dpid" 2>/dev/null
  rm -rf "$dclient"
  return "$status"
}
