#!/usr/bin/env bash
# The client update against its references, in the same run, in alternating rounds so that both
# sides see the same machine load; prints every figure's median over the rounds and the median of
# the per-round ratios.
#
#   uptodate  update_bench uptodate: an up-to-date client of 20,000 files (cache valid), manifest
#             reply to `ready`, against a plain stat() pass over the same files
#   verify    update_bench verify: a fresh verification (no cache) of 2 GiB in 2,000 page-cached
#             files, against the reference C program's libdeflate CRC-32 with 8 threads
#             (c_crc32.c, built here as c_crc32.sh builds it, on the files gen_files.py makes)
#   download  update_bench download: 5,000 x 16 KiB, 300 x 1 MiB and 4 x 256 MiB from a local nginx
#             over HTTPS (d_https_setup.sh: 127.0.0.1 only), CRC-32 and SHA-256 of every body
#             checked against the manifest and a signed envelope, against
#             `curl --parallel --parallel-max 32` and `aria2c -j32` on the same files; the peak RSS
#             of our process on the 4 x 256 MiB set
#
# Usage: bench/update_bench.sh [BUILD_DIR]    (default: build/release, the release preset)
# Builds nothing. Environment:
#   PARTS       default "uptodate verify download"
#   ROUNDS      default 3
#   SETS        default "small medium large" (download part)
#   PORT        default 8443, nginx on 127.0.0.1
#   DATA        default /tmp/veyra2_update_bench: every file made here lives below it
#   KEEP=1      keeps the generated files (about 3.4 GB) for the next run; they are deleted otherwise
#   REFERENCE_DIR  the reference scripts; default ../shared/bench beside the checkout, else
#               /work/shared/bench
# A part whose tools are missing (nginx, curl, gcc with libdeflate, python3) is skipped with a
# message; aria2c is optional within the download part.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/.." && pwd)
build=${1:-$repo/build/release}
bench=$build/bench/update_bench
if [[ ! -x $bench ]]; then
  echo "no $bench: build the release preset first (cmake --preset release && cmake --build --preset release)" >&2
  exit 1
fi

refs=${REFERENCE_DIR:-}
if [[ -z $refs ]]; then
  for candidate in "$repo/../shared/bench" /work/shared/bench; do
    if [[ -f $candidate/gen_files.py ]]; then
      refs=$(cd "$candidate" && pwd)
      break
    fi
  done
fi
if [[ -n $refs && ! -f $refs/gen_files.py ]]; then
  echo "no gen_files.py in $refs" >&2
  refs=
fi

parts=${PARTS:-uptodate verify download}
rounds=${ROUNDS:-3}
sets=${SETS:-small medium large}
port=${PORT:-8443}
data=${DATA:-/tmp/veyra2_update_bench}
tmo=${TMO:-300}
mkdir -p "$data"
results=$data/results.txt
: > "$results"

nginx_started=
cleanup() {
  if [[ -n $nginx_started && -s $data/https/nginx.pid ]]; then
    nginx -p "$data/https" -c "$data/https/nginx.conf" -s quit 2> /dev/null || true
  fi
  rm -rf "$data/client" "$data/dl"
  if [[ ${KEEP:-0} != 1 ]]; then rm -rf "$data/uptodate" "$data/crc" "$data/https"; fi
}
trap cleanup EXIT

have() { command -v "$1" > /dev/null 2>&1; }
skip() { echo "== $1: skipped ($2)"; }
# record KEY ROUND VALUE
record() { echo "$1 $2 $3" >> "$results"; }
# The value of "RESULT name value" in a program's output.
result_of() { awk -v k="$1" '$1 == "RESULT" && $2 == k {print $3}'; }
now() { date +%s.%N; }
median_of() {
  awk -v k="$1" '$1 == k {print $3}' "$results" | sort -g |
    awk '{a[NR] = $1} END {if (NR == 0) print "-"; else print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.3f", a / b}'; }
load() { cut -d' ' -f1-3 /proc/loadavg; }

echo "start: load $(load), $(nproc) cores, $rounds rounds"

# --- an up-to-date client --------------------------------------------------------------------------
part_uptodate() {
  echo "== uptodate: 20,000 files, cache valid: manifest reply -> ready, against a stat() pass"
  local out
  for ((round = 1; round <= rounds; round++)); do
    out=$(timeout "$tmo" "$bench" uptodate --root="$data/uptodate" --files=20000 --runs=31)
    echo "$out" | grep -E '^RESULT' | sed "s/^/round $round: /"
    record uptodate_ms "$round" "$(echo "$out" | result_of uptodate_reply_to_ready_ms)"
    record uptodate_request_ms "$round" "$(echo "$out" | result_of uptodate_request_ms)"
    record uptodate_stat_ms "$round" "$(echo "$out" | result_of uptodate_stat_pass_ms)"
    record uptodate_ratio "$round" "$(echo "$out" | result_of uptodate_ratio_to_stat)"
  done
}

# --- a fresh verification --------------------------------------------------------------------------
part_verify() {
  if [[ -z $refs ]]; then skip verify "no reference scripts: set REFERENCE_DIR"; return; fi
  if ! have gcc || ! have python3 || [[ ! -f /usr/include/libdeflate.h || ! -f /usr/include/zlib.h ]]; then
    skip verify "needs gcc, python3, libdeflate-dev and zlib1g-dev"
    return
  fi
  local dir=$data/crc
  echo "== verify: 2 GiB in 2,000 page-cached files, no cache, against libdeflate CRC-32 with 8 threads"
  python3 "$refs/gen_files.py" mixed "$dir" 2000 $((2 << 30))
  gcc -O2 -pthread -o "$dir/c_crc32" "$refs/c_crc32.c" -lz -ldeflate
  for _ in 1 2; do xargs -a "$dir/list.txt" -d '\n' cat > /dev/null; done
  local ref ours
  for ((round = 1; round <= rounds; round++)); do
    # Odd rounds start with the reference, even rounds with ours, so that neither always runs
    # second into whatever the first left behind.
    if ((round % 2 == 1)); then
      ref=$(timeout "$tmo" "$dir/c_crc32" libdeflate "$dir/list.txt" 8 1 | result_of crc32_libdeflate_GBps)
      ours=$(timeout "$tmo" "$bench" verify --root="$dir" --list="$dir/list.txt" --runs=1 | result_of verify_GBps)
    else
      ours=$(timeout "$tmo" "$bench" verify --root="$dir" --list="$dir/list.txt" --runs=1 | result_of verify_GBps)
      ref=$(timeout "$tmo" "$dir/c_crc32" libdeflate "$dir/list.txt" 8 1 | result_of crc32_libdeflate_GBps)
    fi
    echo "round $round: ours $ours GB/s, libdeflate 8 threads $ref GB/s (load $(load))"
    record verify_ours "$round" "$ours"
    record verify_ref "$round" "$ref"
    record verify_ratio "$round" "$(ratio "$ours" "$ref")"
  done
}

# --- downloads over HTTPS --------------------------------------------------------------------------
# Runs one reference client over a set; prints its MB/s after checking what arrived.
reference_download() {
  local client=$1 set=$2 base=$data/https
  local man=$base/www/$set/list.txt out=$data/dl
  local nfiles bytes t0 t1 got_n got_b
  nfiles=$(wc -l < "$man")
  bytes=$(xargs -a "$man" -d '\n' stat -c %s | awk '{s += $1} END {print s}')
  rm -rf "$out"
  mkdir -p "$out"
  t0=$(now)
  case $client in
    curl)
      (cd "$out" && timeout "$tmo" curl --parallel --parallel-max 32 --cacert "$base/pki/ca.crt" -sS \
        --no-progress-meter --fail -K "$base/$set.curl.cfg") ;;
    aria2)
      timeout "$tmo" aria2c -q -i "$base/$set.aria2.txt" -d "$out" -j 32 -x 1 -s 1 \
        --ca-certificate="$base/pki/ca.crt" --check-certificate=true --file-allocation=none \
        --auto-file-renaming=false --allow-overwrite=true --max-tries=2 --timeout=60 \
        --summary-interval=0 --download-result=hide --console-log-level=warn ;;
  esac
  t1=$(now)
  got_n=$(find "$out" -type f ! -name '*.aria2' | wc -l)
  got_b=$(find "$out" -type f ! -name '*.aria2' -printf '%s\n' | awk '{s += $1} END {print s + 0}')
  rm -rf "$out"
  if [[ $got_n != "$nfiles" || $got_b != "$bytes" ]]; then
    echo "$client on $set: got $got_n files, $got_b bytes; want $nfiles, $bytes" >&2
    return 1
  fi
  awk -v b="$bytes" -v t0="$t0" -v t1="$t1" 'BEGIN {printf "%.1f", b / (t1 - t0) / 1e6}'
}

part_download() {
  if [[ -z $refs ]]; then skip download "no reference scripts: set REFERENCE_DIR"; return; fi
  local missing=
  for tool in nginx curl openssl python3; do have "$tool" || missing="$missing $tool"; done
  if [[ -n $missing ]]; then skip download "missing:$missing (Debian: apt-get install nginx-light curl aria2)"; return; fi
  local with_aria2=1
  if ! have aria2c; then
    with_aria2=
    echo "no aria2c: its column is left out (Debian: apt-get install aria2)"
  fi
  local base=$data/https url=https://127.0.0.1:$port out ours curl_rate aria2_rate line
  echo "== download: HTTPS from nginx on 127.0.0.1:$port, 32 parallel, against curl and aria2c"
  nginx_started=1
  BASE=$base PORT=$port "$refs/d_https_setup.sh"
  for set in $sets; do
    awk -v u="$url/$set" '{n = $0; sub(".*/", "", n); print u "/" n}' "$base/www/$set/list.txt" > "$base/$set.aria2.txt"
    awk -v u="$url/$set" '{n = $0; sub(".*/", "", n); print "url = \"" u "/" n "\"\noutput = \"" n "\""}' \
      "$base/www/$set/list.txt" > "$base/$set.curl.cfg"
    xargs -a "$base/www/$set/list.txt" -d '\n' cat > /dev/null
    for ((round = 1; round <= rounds; round++)); do
      # curl runs before ours in even rounds and after it in odd ones; aria2c always comes last.
      if ((round % 2 == 0)); then curl_rate=$(reference_download curl "$set"); fi
      out=$(timeout "$tmo" "$bench" download --served="$base/www/$set" --base-url="$url/$set" \
        --ca="$base/pki/ca.crt" --root="$data/client" --runs=1)
      ours=$(echo "$out" | result_of download_MBps)
      if ((round % 2 == 1)); then curl_rate=$(reference_download curl "$set"); fi
      line="round $round $set: ours $ours MB/s (cpu $(echo "$out" | result_of download_cpu_s) s), curl $curl_rate MB/s"
      record "dl_${set}_ours" "$round" "$ours"
      record "dl_${set}_curl" "$round" "$curl_rate"
      record "dl_${set}_ratio_curl" "$round" "$(ratio "$ours" "$curl_rate")"
      if [[ -n $with_aria2 ]]; then
        aria2_rate=$(reference_download aria2 "$set")
        line="$line, aria2c $aria2_rate MB/s"
        record "dl_${set}_aria2" "$round" "$aria2_rate"
        record "dl_${set}_ratio_aria2" "$round" "$(ratio "$ours" "$aria2_rate")"
      fi
      if [[ $set == large ]]; then
        record dl_large_rss_kib "$round" "$(echo "$out" | result_of download_peak_rss_kib)"
        line="$line, our peak RSS $(echo "$out" | result_of download_peak_rss_kib) KiB"
      fi
      echo "$line (load $(load))"
    done
  done
}

for part in $parts; do
  case $part in
    uptodate) part_uptodate ;;
    verify) part_verify ;;
    download) part_download ;;
    *) echo "unknown part $part" >&2; exit 2 ;;
  esac
done

echo
echo "== medians of $rounds rounds (ratios: the median of the per-round ratios); end load $(load)"
for part in $parts; do
  case $part in
    uptodate)
      [[ $(median_of uptodate_ratio) == - ]] && continue
      echo "uptodate  reply->ready $(median_of uptodate_ms) ms (request $(median_of uptodate_request_ms) ms)," \
        "stat pass $(median_of uptodate_stat_ms) ms, ours/stat $(median_of uptodate_ratio) (goal <= 1.3)" ;;
    verify)
      [[ $(median_of verify_ratio) == - ]] && continue
      echo "verify    ours $(median_of verify_ours) GB/s, libdeflate 8 threads $(median_of verify_ref) GB/s," \
        "ours/libdeflate $(median_of verify_ratio) (goal >= 0.9)" ;;
    download)
      for set in $sets; do
        [[ $(median_of "dl_${set}_ratio_curl") == - ]] && continue
        echo "download $set: ours $(median_of "dl_${set}_ours") MB/s, curl $(median_of "dl_${set}_curl") MB/s," \
          "aria2c $(median_of "dl_${set}_aria2") MB/s; ours/curl $(median_of "dl_${set}_ratio_curl") (goal >= 1.0)," \
          "ours/aria2c $(median_of "dl_${set}_ratio_aria2")"
      done
      if [[ $(median_of dl_large_rss_kib) != - ]]; then
        echo "download large: our peak RSS $(median_of dl_large_rss_kib) KiB (goal <= 80 MB)"
      fi ;;
  esac
done
