#!/usr/bin/env bash
# A whole frame by the launcher (frame_bench's BM_Compose: every zone on the 2000 x 1336 surface
# and the Lanczos reduction to 1000 x 668) and by the Pillow reference workload (a_frame_pillow.py,
# a frame of the same size and kind composed in Pillow and reduced the same way), in the same run,
# in alternating rounds so that both see the same machine load. Prints both medians and the ratio.
#
# Usage: bench/frame_vs_pillow.sh [BUILD_DIR] [PILLOW_SCRIPT]
#   BUILD_DIR      default build/release (the release preset); builds nothing
#   PILLOW_SCRIPT  default $PILLOW_FRAME_SCRIPT, else ../shared/bench/a_frame_pillow.py beside the
#                  checkout, else /work/shared/bench/a_frame_pillow.py
#   ROUNDS         environment, default 2: rounds of (Pillow --runs 21, then 21 of ours)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/.." && pwd)
build=${1:-$repo/build/release}
bench=$build/bench/frame_bench
if [[ ! -x $bench ]]; then
  echo "no $bench: build the release preset first (cmake --preset release && cmake --build --preset release)" >&2
  exit 1
fi

script=${2:-${PILLOW_FRAME_SCRIPT:-}}
if [[ -z $script ]]; then
  for candidate in "$repo/../shared/bench/a_frame_pillow.py" /work/shared/bench/a_frame_pillow.py; do
    if [[ -f $candidate ]]; then
      script=$candidate
      break
    fi
  done
fi
if [[ -z $script || ! -f $script ]]; then
  echo "no Pillow frame script (give its path as the second argument or in PILLOW_FRAME_SCRIPT)" >&2
  exit 1
fi

source "$(dirname "$0")/pillow_python.sh"

rounds=${ROUNDS:-2}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

for ((round = 1; round <= rounds; round++)); do
  "$python" "$script" --runs 21 --json > "$tmp/pillow-$round.txt"
  "$bench" --benchmark_filter='^BM_(Compose|Render)/' --benchmark_format=json > "$tmp/ours-$round.json" 2> /dev/null
done

"$python" - "$tmp" "$rounds" << 'PY'
import glob, json, statistics, sys
tmp, rounds = sys.argv[1], int(sys.argv[2])
pillow, ours = [], {"BM_Compose": [], "BM_Render": []}
for path in sorted(glob.glob(f"{tmp}/pillow-*.txt")):
    for line in open(path):
        if line.startswith("JSON "):
            pillow.append(json.loads(line[5:])["frame_ms_median"])
for path in sorted(glob.glob(f"{tmp}/ours-*.json")):
    for run in json.load(open(path))["benchmarks"]:
        if run.get("aggregate_name") == "median" and not run.get("error_occurred"):
            ours[run["run_name"].split("/")[0]].append(run["real_time"])  # milliseconds
if not pillow or not ours["BM_Compose"]:
    sys.exit("a side produced no figures (is the background art in the build's assets?)")
p = statistics.median(pillow)
c = statistics.median(ours["BM_Compose"])
print(f"Whole frame 2000x1336 composed and reduced to 1000x668, {rounds} alternating round(s), median of 21 each")
print(f"  Pillow reference (a_frame_pillow.py)  : {p:7.2f} ms")
print(f"  veyra2 _compose()                     : {c:7.2f} ms   Pillow / veyra2 = {p / c:.1f}x")
if ours["BM_Render"]:
    r = statistics.median(ours["BM_Render"])
    print(f"  veyra2 render() (frame to the window) : {r:7.2f} ms   Pillow / veyra2 = {p / r:.1f}x")
PY
