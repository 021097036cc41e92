#!/usr/bin/env bash
# The README's first command, twice, without a display, on an already built tree: the first run
# downloads the whole demo release into an empty client folder, takes its three screenshots and
# finds every file equal to the published one, and brings a copy of it to a second release; the
# second finds the client up to date and writes no file into it.
build=$2
source "$(dirname "$0")/lib.sh"
demo=$(cd "$(dirname "$0")/../.." && pwd)/scripts/demo

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset DISPLAY
export VEYRA2_BUILD_DIR=$build VEYRA2_DEMO_SKIP_BUILD=1 VEYRA2_DEMO_OUT=$work/out

"$demo" >"$work/first.txt" 2>&1 || { cat "$work/first.txt" >&2; fail "the first run failed"; }
cat "$work/first.txt"
grep -Eq '^files written into the client by this run: ([1-9][0-9]*) of \1$' "$work/first.txt" ||
  fail "the first run did not fill the client"
grep -q '^check: CRC-32 of .* ok$' "$work/first.txt" || fail "no CRC check passed"
grep -q '^check: SHA-256 of .* ok$' "$work/first.txt" || fail "no SHA-256 check passed"
grep -q '^delta update: .* brought to the second release' "$work/first.txt" || fail "the second release's update was not summed up"
for shot in demo_1_start demo_2_download demo_3_ready; do
  png=$work/out/screenshots/$shot.png
  [[ -f $png ]] || fail "no $shot screenshot"
  spread=$(convert "$png" -colorspace Gray -format '%[fx:standard_deviation*1000]' info:)
  (( ${spread%.*} > 20 )) || fail "$shot looks blank (spread $spread)"
done

"$demo" >"$work/second.txt" 2>&1 || { cat "$work/second.txt" >&2; fail "the second run failed"; }
cat "$work/second.txt"
grep -q '^files written into the client by this run: 0 of ' "$work/second.txt" || fail "the second run downloaded again"
grep -q '^check: SHA-256 of .* ok$' "$work/second.txt" || fail "the second run's check did not pass"
echo "demo: ok"
