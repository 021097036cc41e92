#!/usr/bin/env bash
# Publishing a large client folder with `veyra2-release publish`: wall time and peak RSS of a fresh
# publish (every file hashed and copied) and of a second one over the same site (every copy found
# up to date: read beside its source and kept).
#
# The folder: 20,000 files of 1 to 16 KiB (about 160 MiB) in 200 folders, plus 3 files of 64 MiB.
# Both runs read from the page cache after the first, as an operator's repeated publish does.
#
# Usage: bench/release_publish.sh <build-dir>     (a release build gives the meaningful figures)
# Builds nothing. Environment:
#   DATA    default /tmp/veyra2_publish_bench: everything made here lives below it
#   KEEP=1  keeps the client folder and the site for the next run; they are deleted otherwise
set -euo pipefail

[[ $# -eq 1 ]] || { echo "usage: $0 <build-dir>" >&2; exit 2; }
tool=$1/tools/release/veyra2-release
[[ -x $tool ]] || { echo "no $tool: build the veyra2_release target first" >&2; exit 1; }
command -v python3 >/dev/null || { echo "python3 is needed to make the client folder" >&2; exit 1; }
data=${DATA:-/tmp/veyra2_publish_bench}
mkdir -p "$data"
[[ ${KEEP:-0} == 1 ]] || trap 'rm -rf "$data"' EXIT

if [[ ! -f $data/client.made ]]; then
  rm -rf "$data/client"
  python3 - "$data/client" <<'PY'
import os, random, sys
root = sys.argv[1]
rng = random.Random(20000)
block = os.urandom(1 << 20)
for i in range(20000):
    folder = os.path.join(root, "data", "d%03d" % (i % 200))
    os.makedirs(folder, exist_ok=True)
    size = rng.randint(1024, 16384)
    start = rng.randint(0, len(block) - size)
    with open(os.path.join(folder, "f%05d.bin" % i), "wb") as f:
        f.write(block[start:start + size])
os.makedirs(os.path.join(root, "big"), exist_ok=True)
for i in range(3):
    with open(os.path.join(root, "big", "pack%d.big" % i), "wb") as f:
        for _ in range(64):
            f.write(os.urandom(1 << 20))
PY
  touch "$data/client.made"
fi

rm -f "$data/release.pem"
"$tool" keygen "$data/release.pem" >/dev/null
rm -rf "$data/site"
echo "client folder: $(find "$data/client" -type f | wc -l) files, $(du -sh "$data/client" | cut -f1)"

measure() {
  local label=$1
  shift
  /usr/bin/time -f "$label: %e s wall, %M KiB peak RSS" "$@" >/dev/null
}
# Reads the client once so that the first measured run does not pay for making the files.
cat $(find "$data/client/big" -type f) >/dev/null
measure "fresh publish" "$tool" publish --key "$data/release.pem" --client "$data/client" \
  --site-url https://127.0.0.1:8443 --out "$data/site"
measure "up-to-date publish" "$tool" publish --key "$data/release.pem" --client "$data/client" \
  --site-url https://127.0.0.1:8443 --out "$data/site"
