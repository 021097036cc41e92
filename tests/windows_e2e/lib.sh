# Shared by the Windows end-to-end cases: the packaged "Veyra 2.exe" run under Wine on a private
# Xvfb display, against veyra2-devserver on 127.0.0.1. Sourced by run.sh, not run.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/waits.sh"

case_fail() { echo "FAIL: $*" >&2; return 1; }

# A Windows path (Z:\...) for a path of this machine.
windows_path() { winepath -w "$1" 2>/dev/null; }

# Every endpoint of the launcher at the dev server's site $1; the client root is set per case.
point_launcher_at() {
  local url=$1
  export MERIDAX_UPDATER_URL=$url/updater.php
  export MERIDAX_NEWS_URL=$url/noticias.php
  export MERIDAX_REPORT_URL=$url/client-error-report
  export MERIDAX_LAUNCHER_INFO=$url/templates/veyra2/launcher.json
  export MERIDAX_ASSINATURA_URL=$url/templates/veyra2/assinatura.json
  export MERIDAX_DESTAQUES_URL=$url/destaques
  export MERIDAX_PARCEIROS_URL=$url/parceiros-live
  export MERIDAX_YOUTUBE_URL=$url/youtube
  export MERIDAX_ONLINE_URL=$url/status
  export MERIDAX_METRICA_URL=$url/metrica-clique
}

# Ends every Windows process of the prefix (launchers, swappers) and waits for the server to go.
end_wine_processes() { wineserver -k >/dev/null 2>&1 || true; wineserver -w >/dev/null 2>&1 || true; }

# Starts the launcher $1 under Wine in the background, output to $2; sets wine_pid.
start_launcher() {
  wine "$1" >"$2" 2>&1 &
  wine_pid=$!
}

# Starts the launcher $1 and waits up to 60 s for its window; sets wine_pid and win.
open_launcher() {
  local exe=$1 out=$2
  start_launcher "$exe" "$out"
  wait_until '[[ -n "$(launcher_windows)" ]] || ! kill -0 '"$wine_pid"' 2>/dev/null' 60 || true
  win=$(launcher_windows | head -n 1)
  if [[ -z $win ]]; then
    echo "--- launcher output:" >&2
    tr -d '\r' <"$out" | tail -n 20 >&2
    return 1
  fi
}

# File names with sizes, and with identities (size and modification time to the nanosecond: a
# downloaded file replaces the old one).
tree_sizes() { (cd "$1" && find . -type f ! -name '.veyra2_cache.json*' -printf '%P\t%s\n' | LC_ALL=C sort); }
tree_identities() { (cd "$1" && find . -type f -printf '%P\t%s %T@\n' | LC_ALL=C sort); }

# Every file of the update reply $1 in the client folder $2 has the reply's CRC-32, and every file
# the site serves under cliente/ in $3 has the same SHA-256 in the client.
check_client_files() {
  local reply=$1 client=$2 site_files=$3
  python3 - "$reply" "$client" <<'PY' || return 1
import json, sys, zlib
from pathlib import Path
reply = json.loads(Path(sys.argv[1]).read_text(encoding="utf-8"))
root = Path(sys.argv[2])
bad = []
for rel, want in reply["files"].items():
    path = root / rel.lstrip("/")
    crc = 0
    try:
        with open(path, "rb") as f:
            while chunk := f.read(1 << 20):
                crc = zlib.crc32(chunk, crc)
    except OSError:
        bad.append(rel)
        continue
    if format(crc, "x") != want:
        bad.append(rel)
print(f"  CRC-32 of {len(reply['files'])} client files against updater.php: " + ("ok" if not bad else f"{len(bad)} differ: {bad[:5]}"))
sys.exit(1 if bad else 0)
PY
  local sums
  sums=$(mktemp)
  # The chunk indexes (.v2index, .v2chunks) lie beside the files they describe; no client holds them.
  (cd "$site_files" && find . -type f ! -name '*.v2index' ! -name '*.v2chunks' -print0 | xargs -0 sha256sum) >"$sums"
  if (cd "$client" && sha256sum --quiet -c "$sums"); then
    echo "  SHA-256 of $(wc -l <"$sums") client files against the site's copies: ok"
    rm -f "$sums"
  else
    rm -f "$sums"
    case_fail "SHA-256 differs from the site's copies"
  fi
}
