#!/usr/bin/env bash
# Delta updates side by side: for pairs of files of incompressible bytes (old -> new), the bytes
# fetched and the time taken by this launcher's update of one client file, by a whole-file download
# (curl), by zsync (with zsyncmake's control file) and by casync (casync make's chunk store,
# extracted with the old file as seed), all four from one nginx on 127.0.0.1, throttled to a
# player's link and unthrottled.
#
#   one_byte      one byte changed in the middle
#   insert_1000   1,000 random bytes inserted in the middle
#   scattered_50  50 places of 100,000 bytes overwritten (5 MB), spread evenly
#   moved_64m     a sixteenth of the file (64 MiB of 1 GiB) cut out near the start, put back at 3/4
#   different     wholly different bytes (every tool's whole-file cost)
#
# The launcher (bench/delta_update_bench, the real UpdateWorker) updates a client folder holding
# the old file from a site that `veyra2-release publish` wrote into nginx's root, over HTTPS through
# the template of deploy/nginx; curl downloads the same file over the same HTTPS server. zsync
# speaks HTTP only, so the same root is served on an HTTP port as well, with the same throttle, and
# casync reads it there too (it cannot be given a CA of our own). Bytes are what nginx sent
# ($bytes_sent, headers included) summed over the run's requests, the same for all four; the
# control files (chunk index, .zsync, .caibx) are fetched within the run and counted. Publishing,
# zsyncmake and casync make are the publisher's work and are not timed. CPU time (user + sys) and
# peak RSS come from /usr/bin/time around each client, in the unthrottled run.
#
# nginx's limit_rate caps each connection, not a client: a client that opens several connections
# at once gets more than the cap. The table's "conns" column says how many each run opened.
#
# Usage: bench/delta_bench.sh [BUILD_DIR]    (default: build/release, the release preset)
# Builds nothing: needs veyra2_release and delta_update_bench in BUILD_DIR. Environment:
#   SIZE_MIB   size of each old file in MiB, default 1024 (at least 64)
#   CASES      default "one_byte insert_1000 scattered_50 moved_64m different"
#   TOOLS      default "launcher curl zsync casync"
#   RATE       the throttle, nginx's limit_rate, default 12500k (100 Mbit/s)
#   PORT       HTTPS port on 127.0.0.1, default 8453; HTTP on PORT + 1
#   DATA       default /tmp/veyra2_delta_bench: every generated file lives below it (about 5 x the
#              file size at a time)
#   KEEP=1     keeps DATA afterwards; it is deleted otherwise
# zsync and casync are installed with apt-get when missing (as root); nginx, openssl, curl and
# python3 must be there.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/.." && pwd)
build=${1:-$repo/build/release}
release_tool=$build/tools/release/veyra2-release
driver=$build/bench/delta_update_bench
size_mib=${SIZE_MIB:-1024}
cases=${CASES:-one_byte insert_1000 scattered_50 moved_64m different}
tools=${TOOLS:-launcher curl zsync casync}
programs=("$release_tool")
[[ " $tools " == *" launcher "* ]] && programs+=("$driver")
for program in "${programs[@]}"; do
  if [[ ! -x $program ]]; then
    echo "no $program: build the release preset first (cmake --preset release &&" \
      "cmake --build build/release --target veyra2_release delta_update_bench)" >&2
    exit 1
  fi
done

rate=${RATE:-12500k}
https_port=${PORT:-8453}
http_port=$((https_port + 1))
data=${DATA:-/tmp/veyra2_delta_bench}
((size_mib >= 64)) || { echo "SIZE_MIB must be at least 64" >&2; exit 2; }
size=$((size_mib << 20))

have() { command -v "$1" > /dev/null 2>&1; }
nginx=$(command -v nginx 2> /dev/null || echo /usr/sbin/nginx)
[[ -x $nginx ]] || { echo "nginx is missing (Debian: apt-get install nginx-light)" >&2; exit 1; }
for tool in openssl curl python3 /usr/bin/time; do have "$tool" || { echo "$tool is missing" >&2; exit 1; }; done
if [[ " $tools " == *" zsync "* || " $tools " == *" casync "* ]] && { ! have zsync || ! have zsyncmake || ! have casync; }; then
  if [[ $(id -u) -eq 0 ]]; then
    apt-get install -y zsync casync > /dev/null
  else
    echo "zsync or casync is missing and this is not root: apt-get install zsync casync" >&2
    exit 1
  fi
fi

ngx=$data/nginx
www=$data/www
rm -rf "$data"
mkdir -p "$ngx" "$www" "$data/files" "$data/source"
results=$data/results.txt
: > "$results"

nginx_pid=
cleanup() {
  if [[ -n $nginx_pid ]]; then
    kill "$nginx_pid" 2> /dev/null || true
    wait "$nginx_pid" 2> /dev/null || true
  fi
  if [[ ${KEEP:-0} != 1 ]]; then rm -rf "$data"; fi
}
trap cleanup EXIT

# --- TLS: a CA of the run's own, which the launcher is given, signs nginx's certificate.
tls=$data/tls
mkdir -p "$tls"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj /CN=delta-bench-ca -days 2 \
  -keyout "$tls/ca.key" -out "$tls/ca.pem" -addext basicConstraints=critical,CA:TRUE \
  -addext keyUsage=critical,keyCertSign 2> /dev/null
openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj /CN=127.0.0.1 \
  -keyout "$tls/server.key" -out "$tls/server.csr" 2> /dev/null
openssl x509 -req -in "$tls/server.csr" -CA "$tls/ca.pem" -CAkey "$tls/ca.key" -set_serial "0x$(openssl rand -hex 8)" \
  -days 2 -out "$tls/server.pem" \
  -extfile <(printf '%s\n' 'subjectAltName=IP:127.0.0.1' 'basicConstraints=critical,CA:FALSE' \
    'keyUsage=critical,digitalSignature' 'extendedKeyUsage=serverAuth') 2> /dev/null

pubkey=$("$release_tool" keygen "$data/release.pem")

# --- nginx: the deploy template over HTTPS, and the same root over plain HTTP for zsync and casync.
"$repo/deploy/nginx/render" --site "$www" --certificate "$tls/server.pem" --certificate-key "$tls/server.key" \
  --listen "127.0.0.1:$https_port" --server-name 127.0.0.1 > "$ngx/veyra2.conf" 2> /dev/null
user_line=
[[ $(id -u) -eq 0 ]] && user_line="user root;"
cat > "$ngx/nginx.conf" << EOF
daemon off;
$user_line
worker_processes 1;
pid $ngx/nginx.pid;
error_log $ngx/error.log warn;
events { worker_connections 1024; }
http {
    client_body_temp_path $ngx/body;
    proxy_temp_path $ngx/proxy;
    fastcgi_temp_path $ngx/fastcgi;
    uwsgi_temp_path $ngx/uwsgi;
    scgi_temp_path $ngx/scgi;
    sendfile on;
    log_format bench "\$connection\t\$server_port\t\$status\t\$bytes_sent\t\$request";
    access_log $ngx/access.log bench;
    include $ngx/rate.conf;
    include $ngx/veyra2.conf;
    server {
        listen 127.0.0.1:$http_port;
        root $www;
        types { }
        default_type application/octet-stream;
    }
}
EOF
set_rate() {
  echo "limit_rate $1;" > "$ngx/rate.conf"
  if [[ -n $nginx_pid ]]; then
    "$nginx" -p "$ngx" -c "$ngx/nginx.conf" -e "$ngx/error.log" -s reload
    # The old worker leaves once its connections are done; the new one has the new rate.
    sleep 1.5
  fi
}
set_rate "$rate"
"$nginx" -t -q -p "$ngx" -c "$ngx/nginx.conf" -e "$ngx/error.log"
"$nginx" -p "$ngx" -c "$ngx/nginx.conf" -e "$ngx/error.log" & nginx_pid=$!
for _ in $(seq 50); do
  curl -s -o /dev/null "http://127.0.0.1:$http_port/" && break
  sleep 0.2
done
curl -s -o /dev/null "http://127.0.0.1:$http_port/" || { cat "$ngx/error.log" >&2; echo "nginx did not start" >&2; exit 1; }

# --- the files.
# Incompressible bytes, fast: AES-CTR of zeros under a key named by `seed`.
noise() { # noise <bytes> <seed>
  # openssl ends on the broken pipe once head has its bytes.
  { openssl enc -aes-128-ctr -nosalt -pbkdf2 -pass "pass:veyra2-delta-$2" < /dev/zero 2> /dev/null || true; } | head -c "$1"
}
slice() { # slice <file> <offset> <bytes>
  dd if="$1" iflag=skip_bytes,count_bytes skip="$2" count="$3" bs=4M status=none
}
old=$data/files/old.bin
noise "$size" old > "$old"

make_new() { # make_new <case> <output>
  local out=$2 mid=$((size / 2))
  case $1 in
    one_byte)
      cp "$old" "$out"
      python3 -c 'import sys
f = open(sys.argv[1], "r+b"); at = int(sys.argv[2]); f.seek(at); b = f.read(1); f.seek(at); f.write(bytes([b[0] ^ 0x5A]))' \
        "$out" $((mid + 12345)) ;;
    insert_1000)
      { slice "$old" 0 "$mid"; noise 1000 insert; slice "$old" "$mid" $((size - mid)); } > "$out" ;;
    scattered_50)
      cp "$old" "$out"
      noise $((50 * 100000)) scattered > "$data/files/patch.bin"
      for ((i = 0; i < 50; i++)); do
        slice "$data/files/patch.bin" $((i * 100000)) 100000 |
          dd of="$out" oflag=seek_bytes conv=notrunc seek=$((i * (size / 50) + size / 100)) bs=100000 status=none
      done
      rm -f "$data/files/patch.bin" ;;
    moved_64m)
      local from=$((size / 8)) moved=$((size / 16)) to=$((size * 3 / 4))
      { slice "$old" 0 "$from"; slice "$old" $((from + moved)) $((to - from - moved)); slice "$old" "$from" "$moved"
        slice "$old" "$to" $((size - to)); } > "$out" ;;
    different)
      noise "$size" different > "$out" ;;
    *) echo "unknown case $1" >&2; exit 2 ;;
  esac
}

# --- the sites.
rel=big.pak
publish() { # publish <file>: the release whose one client file is <file>
  ln -f "$1" "$data/source/$rel"
  "$release_tool" publish --key "$data/release.pem" --client "$data/source" \
    --site-url "https://127.0.0.1:$https_port" --out "$www"
}
prepare_site() { # prepare_site <case> <new file>
  # The previous release first, so that the publisher says what its players would fetch.
  publish "$old" > /dev/null
  publish "$2" | sed -n 's/^delta /  publish says: delta /p'
  if [[ " $tools " == *" zsync "* ]]; then
    mkdir -p "$www/zsync"
    # Relative to the control file, so that it names the same server whichever port serves it.
    (cd "$www/zsync" && zsyncmake -u "../cliente/$rel" -o "$rel.zsync" "$www/cliente/$rel" > /dev/null)
  fi
  if [[ " $tools " == *" casync "* ]]; then
    rm -rf "$www/casync"
    mkdir -p "$www/casync"
    casync make --store="$www/casync/store" "$www/casync/$rel.caibx" "$www/cliente/$rel" > /dev/null
  fi
}

# --- one client run.
# run_tool <tool> <label> <new file>: appends "<tool> <label> bytes requests conns wall user sys rss_kib"
run_tool() {
  local tool=$1 label=$2 new=$3 out=$data/out.bin lines bytes requests conns
  local https=https://127.0.0.1:$https_port http=http://127.0.0.1:$http_port
  rm -rf "$out" "$data/client" "$data/zsync-work"
  local result=$out workdir=$data/files
  local -a command
  case $tool in
    launcher)
      mkdir -p "$data/client"
      cp "$old" "$data/client/$rel"
      # A player of the previous release holds the verification cache its update left: the old
      # copy is trusted by size and time, not read once more before the delta reads it.
      /usr/bin/python3 - "$data/client" "$rel" "$old" <<'PY'
import json, os, sys, zlib
root, rel, old = sys.argv[1:]
crc = 0
with open(old, "rb") as f:
    while piece := f.read(1 << 22):
        crc = zlib.crc32(piece, crc)
st = os.stat(os.path.join(root, rel))
with open(os.path.join(root, ".veyra2_cache.json"), "w") as f:
    json.dump({rel: [st.st_size, st.st_mtime_ns, format(crc, "x")]}, f)
PY
      result=$data/client/$rel
      command=("$driver" "$data/client" "$https" "$pubkey" "$tls/ca.pem") ;;
    curl)
      command=(curl -sS --fail --cacert "$tls/ca.pem" -o "$out" "$https/cliente/$rel") ;;
    zsync)
      # zsync leaves its temporary files in the folder it runs in.
      mkdir -p "$data/zsync-work"
      workdir=$data/zsync-work
      command=(zsync -q -i "$old" -o "$out" "$http/zsync/$rel.zsync") ;;
    casync)
      command=(casync extract --seed="$old" --store="$http/casync/store" "$http/casync/$rel.caibx" "$out") ;;
  esac
  sync
  lines=$(wc -l < "$ngx/access.log")
  if ! (cd "$workdir" && /usr/bin/time -f '%e %U %S %M' -o "$data/time.txt" "${command[@]}" > "$data/tool.out" 2>&1); then
    echo "$tool failed on $label:" >&2
    tail -5 "$data/tool.out" >&2
    return 1
  fi
  sleep 0.3
  read -r bytes requests conns < <(tail -n +$((lines + 1)) "$ngx/access.log" |
    awk -F'\t' '{b += $4; n++; c[$1] = 1} END {printf "%.0f %d %d\n", b, n, length(c)}')
  if ! cmp -s "$result" "$new"; then
    echo "$tool on $label: the file it made is not the new file" >&2
    return 1
  fi
  if [[ $tool == launcher ]] && compgen -G "$data/client/*.part" > /dev/null; then
    echo "launcher on $label: a .part was left" >&2
    return 1
  fi
  echo "$tool $label $bytes $requests $conns $(cat "$data/time.txt")" >> "$results"
}

echo "delta bench: $size_mib MiB files, cases: $cases; tools: $tools; throttle $rate a connection"
for case_name in $cases; do
  new=$data/files/new.bin
  make_new "$case_name" "$new"
  echo "== $case_name: new file $(stat -c %s "$new") bytes"
  prepare_site "$case_name" "$new"
  set_rate "$rate"
  for tool in $tools; do run_tool "$tool" "$case_name:throttled" "$new"; done
  set_rate 0
  for tool in $tools; do run_tool "$tool" "$case_name:free" "$new"; done
  set_rate "$rate"
  grep " $case_name:" "$results" | sed 's/^/  /'
  rm -f "$new"
done

echo
echo "== $size_mib MiB, $rate a connection; bytes, requests and connections of the throttled run," \
  "CPU (user + sys) and peak RSS of the unthrottled one"
python3 - "$results" "$cases" "$tools" << 'PY'
import sys
rows = {}
for line in open(sys.argv[1]):
    tool, label, nbytes, requests, conns, wall, user, system, rss = line.split()
    case, mode = label.split(":")
    rows[(case, tool, mode)] = dict(bytes=int(nbytes), requests=int(requests), conns=int(conns), wall=float(wall),
                                   cpu=float(user) + float(system), rss=int(rss))
print(f"{'case':<14}{'tool':<10}{'bytes':>14}{'req':>7}{'conns':>7}{'wall s 100M':>13}{'wall s free':>13}"
      f"{'CPU s':>8}{'RSS MB':>8}")
for case in sys.argv[2].split():
    for tool in sys.argv[3].split():
        t, f = rows.get((case, tool, "throttled")), rows.get((case, tool, "free"))
        if not t or not f:
            continue
        print(f"{case:<14}{tool:<10}{t['bytes']:>14,}{t['requests']:>7}{t['conns']:>7}{t['wall']:>13.2f}{f['wall']:>13.2f}"
              f"{f['cpu']:>8.2f}{f['rss'] / 1024:>8.1f}")
PY
