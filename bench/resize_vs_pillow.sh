#!/usr/bin/env bash
# The frame's Lanczos reduction (2000 x 1336 -> 1000 x 668) by our resize and by Pillow's
# resize((1000, 668), Image.LANCZOS), on the same PNG, in the same run, in alternating rounds so
# that both see the same machine load. Prints both medians (per call) and their ratio.
#
# Usage: bench/resize_vs_pillow.sh [BUILD_DIR]    (default: build/release, the release preset)
# Builds nothing: build the release preset first.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=${1:-$here/../build/release}
bench=$build/bench/resize_bench
if [[ ! -x $bench ]]; then
  echo "no $bench: build the release preset first (cmake --preset release && cmake --build --preset release)" >&2
  exit 1
fi

source "$(dirname "$0")/pillow_python.sh"

rounds=${ROUNDS:-3}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# A busy RGBA picture, the same on every run: gradients across and down and their difference,
# noise from a seeded generator on every channel, alpha between 191 and 255.
"$python" - "$tmp/frame.png" << 'PY'
import random, sys
from PIL import Image, ImageChops
W, H = 2000, 1336
rnd = random.Random(20240607)
noise = lambda: Image.frombytes("L", (W, H), rnd.randbytes(W * H))
down = Image.linear_gradient("L").resize((W, H))
across = Image.linear_gradient("L").transpose(Image.Transpose.ROTATE_90).resize((W, H))
r = ImageChops.add(across, noise(), scale=1.25)
g = ImageChops.add(down, noise(), scale=1.25)
b = ImageChops.add(ImageChops.difference(across, down), noise(), scale=1.5)
alpha = ImageChops.add(noise().point(lambda v: v // 4), Image.new("L", (W, H), 191))
Image.merge("RGBA", (r, g, b, alpha)).save(sys.argv[1])
PY

for ((round = 1; round <= rounds; round++)); do
  "$bench" --image="$tmp/frame.png" --benchmark_filter='^BM_LanczosReduceFrame/' --benchmark_repetitions=31 \
    --benchmark_min_time=0.000001 --benchmark_format=json > "$tmp/ours-$round.json" 2> /dev/null
  "$python" - "$tmp/frame.png" "$tmp/pillow-$round.txt" << 'PY'
import sys, time
from PIL import Image
im = Image.open(sys.argv[1])
im.load()
im.resize((1000, 668), Image.LANCZOS)  # warm-up, as the benchmark's first iteration is
with open(sys.argv[2], "w") as out:
    for _ in range(11):
        start = time.perf_counter()
        im.resize((1000, 668), Image.LANCZOS)
        out.write(f"{(time.perf_counter() - start) * 1000}\n")
PY
done

"$python" - "$tmp" "$rounds" << 'PY'
import glob, json, statistics, sys
tmp, rounds = sys.argv[1], int(sys.argv[2])
ours = []
for path in sorted(glob.glob(f"{tmp}/ours-*.json")):
    for run in json.load(open(path))["benchmarks"]:
        if run.get("run_type") == "iteration":
            ours.append(run["real_time"])  # milliseconds per call
pillow = [float(line) for path in sorted(glob.glob(f"{tmp}/pillow-*.txt")) for line in open(path)]
a, b = statistics.median(ours), statistics.median(pillow)
print(f"Lanczos 2000x1336 -> 1000x668, same PNG, {rounds} alternating rounds")
print(f"  veyra2 resize : median {a:7.2f} ms over {len(ours)} calls")
print(f"  Pillow resize : median {b:7.2f} ms over {len(pillow)} calls")
print(f"  Pillow / veyra2 = {b / a:.1f}x")
PY
