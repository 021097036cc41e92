#!/usr/bin/env bash
# The production set-up, end to end: nginx, run by whoever runs this test on 127.0.0.1 with a
# prefix of its own and nothing of the system's configuration, serves the nginx template over TLS
# with a certificate signed by the dev server's local CA; the release tool publishes into its site
# folder; the packaged launcher, which trusts that CA, brings an empty client folder in line. Then
# the Cache-Control that nginx sent with each of the launcher's requests (from its access log), and
# its answers to curl, are held against the rules for each kind of address.
# The launcher run is the package made from the build folder ($2), not the build's own binary ($1).
build=$2
source "$(dirname "$0")/lib.sh"
repo=$(cd "$(dirname "$0")/../.." && pwd)

# Debian puts nginx in /usr/sbin, which an ordinary user's PATH may not hold.
nginx=
for candidate in "$(command -v nginx 2>/dev/null || true)" /usr/sbin/nginx; do
  [[ -n $candidate && -f $candidate && -x $candidate ]] && { nginx=$candidate; break; }
done
if [[ -z $nginx ]]; then
  echo "SKIP: nginx is not installed (Debian package nginx-light; scripts/deps installs it)"
  exit 0
fi
key=$build/release-dev/release_private.pem
[[ -f $key ]] || { echo "SKIP: this build trusts a release key whose private half is not here"; exit 0; }
version=$(sed -n 's/^VEYRA2_LAUNCHER_VERSION:STRING=//p' "$build/CMakeCache.txt")
[[ -n $version ]] || fail "no launcher version in $build/CMakeCache.txt"

work=$(mktemp -d)
app=$work/app
ngx=$work/nginx
cleanup() {
  kill "${pid:-}" 2>/dev/null || true
  if [[ -n ${nginx_pid:-} ]]; then
    kill "$nginx_pid" 2>/dev/null || true
    wait "$nginx_pid" 2>/dev/null || true
  fi
  kill "${XVFB_PID:-}" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/empty" "$work/ca" "$ngx" "$work/site" "$work/client" "$work/client-src"

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
url=https://127.0.0.1:$port

# --- TLS: the dev server's local CA, made by starting the dev server once, signs nginx's certificate.
"$build/tools/devserver/veyra2-devserver" --site "$work/empty" --port 0 --port-file "$work/devserver.port" \
  --state "$work/ca" >"$work/devserver.out" 2>&1 & devserver=$!
wait_until '[[ -s $work/devserver.port ]]' 20 || { cat "$work/devserver.out" >&2; fail "the dev server did not start"; }
kill "$devserver"; wait "$devserver" 2>/dev/null || true
ca=$work/ca/ca.pem
[[ -r $ca && -r $work/ca/ca-key.pem ]] || fail "the dev server left no CA in its state folder"
if ! openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj /CN=127.0.0.1 \
       -keyout "$ngx/server.key" -out "$ngx/server.csr" 2>"$work/openssl.err" ||
   ! openssl x509 -req -in "$ngx/server.csr" -CA "$ca" -CAkey "$work/ca/ca-key.pem" \
       -set_serial "0x$(openssl rand -hex 8)" -days 2 -out "$ngx/server.pem" \
       -extfile <(printf '%s\n' 'subjectAltName=IP:127.0.0.1,DNS:localhost' 'basicConstraints=critical,CA:FALSE' \
                    'keyUsage=critical,digitalSignature' 'extendedKeyUsage=serverAuth' \
                    'subjectKeyIdentifier=hash' 'authorityKeyIdentifier=keyid') 2>>"$work/openssl.err"; then
  cat "$work/openssl.err" >&2
  fail "no server certificate for nginx"
fi

# --- A release: a few client files (a large one, a blank and an accent in names, an empty file) and
# the packaged launcher of this build on offer under its own version, so that it keeps itself.
head -c $((3 * 1024 * 1024 + 12345)) /dev/urandom >"$work/client-src/Veyra 2 Client.exe"
mkdir -p "$work/client-src/data" "$work/client-src/Manual do Jogador"
printf 'mapa\n%.0s' {1..400} >"$work/client-src/data/a b.map"
: >"$work/client-src/data/vazio.flag"
printf 'Capitulo um: a partida.\n' >"$work/client-src/Manual do Jogador/capítulo 1.txt"
"$repo/scripts/package" "$build" "$app" --extra-ca "$ca" >/dev/null || fail "packaging failed"
"$build/tools/release/veyra2-release" publish --key "$key" --client "$work/client-src" --site-url "$url" \
  --out "$work/site" --launcher "$app" --launcher-version "$version" >/dev/null || fail "publish failed"

# --- nginx: the template as a studio would install it, inside the least a main configuration
# holds. The temporary folders, the pid file and the logs are all under the test's own folder.
"$repo/deploy/nginx/render" --site "$work/site" --certificate "$ngx/server.pem" --certificate-key "$ngx/server.key" \
  --listen "127.0.0.1:$port" --server-name 127.0.0.1 >"$ngx/veyra2.conf" || fail "the template did not render"
# Run by root (as in CI), nginx would hand its workers to "nobody", who cannot read this folder.
user_line=
[[ $(id -u) -eq 0 ]] && user_line="user root;"
cat >"$ngx/nginx.conf" <<EOF
daemon off;
$user_line
worker_processes 1;
pid $ngx/nginx.pid;
error_log $ngx/error.log warn;
events { worker_connections 256; }
http {
    client_body_temp_path $ngx/body;
    proxy_temp_path $ngx/proxy;
    fastcgi_temp_path $ngx/fastcgi;
    uwsgi_temp_path $ngx/uwsgi;
    scgi_temp_path $ngx/scgi;
    # What each request asked for, the Cache-Control it was given and the bytes sent (headers
    # included), one tab-separated line each.
    log_format headers "\$request\t\$status\t\$sent_http_cache_control\t\$http_user_agent\t\$bytes_sent";
    access_log $ngx/access.log headers;
    include $ngx/veyra2.conf;
}
EOF
"$nginx" -t -q -p "$ngx" -c "$ngx/nginx.conf" -e "$ngx/error.log" 2>"$work/nginx-t.err" ||
  { cat "$work/nginx-t.err" "$ngx/error.log" >&2 2>/dev/null; fail "nginx refused the configuration"; }
"$nginx" -p "$ngx" -c "$ngx/nginx.conf" -e "$ngx/error.log" >"$work/nginx.out" 2>&1 & nginx_pid=$!
wait_until 'curl -sf --cacert "$ca" -o /dev/null "$url/updater.php"' 20 ||
  { cat "$work/nginx.out" "$ngx/error.log" >&2; fail "nginx did not answer on $url"; }

# --- The packaged launcher against nginx.
export MERIDAX_CLIENT_ROOT=$work/client
export MERIDAX_UPDATER_URL=$url/updater.php
export MERIDAX_LAUNCHER_INFO=$url/templates/veyra2/launcher.json
export MERIDAX_ASSINATURA_URL=$url/templates/veyra2/assinatura.json
export MERIDAX_REPORT_URL=$url/client-error-report
start_xvfb
wait_for_other_launchers
# shellcheck disable=SC2034  # read by open_launcher
launcher="$app/Veyra 2.exe"
open_launcher || fail "the packaged launcher showed no window"
in_line() {
  [[ -f $work/client/.veyra2_cache.json ]] &&
    ! diff -r -q "$work/client-src" "$work/client" 2>&1 | grep -qv "^Only in $work/client:"
}
update_failed() { grep -E 'checar atualizacoes|auto-update|assinatura|baixar|manifesto' "$app/veyra2-launcher.log" 2>/dev/null; }
wait_until 'in_line || update_failed >/dev/null' 60 || true
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
pid=
update_failed && fail "the launcher logged an update failure"
in_line || fail "the client folder was not brought in line"

# --- What nginx sent the launcher: every request answered 200 with its kind's Cache-Control, and
# each client file fetched under its version's address (no failure report among them).
python3 - "$ngx/access.log" "$work/site/updater.php" <<'PY' || fail "the launcher's requests did not get the expected headers"
import json, re, sys
from urllib.parse import quote

lines = [line.rstrip("\n").split("\t")[:4] for line in open(sys.argv[1], encoding="utf-8")]
seen = [(request, status, cache) for request, status, cache, agent in lines if agent.startswith("Veyra2-Launcher/")]
reply = json.load(open(sys.argv[2], encoding="utf-8"))
versioned = "public, no-cache, no-transform"
wanted = {f"GET /cliente/{quote(rel, safe='/_.-~')}?v={crc}": versioned for rel, crc in reply["files"].items()}
problems = []
for request, status, cache in seen:
    method, target = request.split(" ")[:2]
    line = f"{method} {target}"
    if line in wanted:
        expected = wanted.pop(line)
    elif line in ("POST /updater.php", "GET /templates/veyra2/launcher.json") or \
            re.fullmatch(r"GET /templates/veyra2/assinatura\.json\?t=[0-9]+", line):
        expected = "no-store"
    else:
        problems.append(f"unexpected request {line}")
        continue
    if status != "200" or cache != expected:
        problems.append(f"{line}: {status} with Cache-Control '{cache}', wanted 200 with '{expected}'")
problems += [f"never requested: {line}" for line in wanted]
kinds = {request.split(" ")[0] + " " + request.split(" ")[1].split("?")[0] for request, _, _ in seen}
for needed in ("POST /updater.php", "GET /templates/veyra2/launcher.json", "GET /templates/veyra2/assinatura.json"):
    if needed not in kinds:
        problems.append(f"the launcher never sent {needed}")
for problem in problems:
    print(problem, file=sys.stderr)
print(f"the launcher's {len(seen)} requests: {'ok' if not problems else 'see above'}")
sys.exit(1 if problems else 0)
PY

# --- The rules, asked with curl: status and Cache-Control of each kind of address.
# expect <what> <status> <Cache-Control> <curl arguments>; leaves the body in $work/body and the
# headers in $work/headers.
expect() {
  local what=$1 status=$2 cache=$3 got_status got_cache
  shift 3
  curl -sS --cacert "$ca" -o "$work/body" -D "$work/headers" "$@" || fail "$what: curl failed"
  tr -d '\r' <"$work/headers" >"$work/headers.txt"
  got_status=$(awk 'NR == 1 {print $2}' "$work/headers.txt")
  got_cache=$(sed -n 's/^cache-control: //Ip' "$work/headers.txt")
  [[ $got_status == "$status" ]] || fail "$what: status $got_status, wanted $status"
  [[ $got_cache == "$cache" ]] || fail "$what: Cache-Control '$got_cache', wanted '$cache'"
  grep -qi '^x-content-type-options: nosniff$' "$work/headers.txt" || fail "$what: no X-Content-Type-Options"
  grep -qi '^strict-transport-security: ' "$work/headers.txt" || fail "$what: no Strict-Transport-Security"
}
header() { sed -n "s/^$1: //Ip" "$work/headers.txt"; }

big="Veyra 2 Client.exe"
big_crc=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["files"][sys.argv[2]])' "$work/site/updater.php" "$big")
big_url="$url/cliente/Veyra%202%20Client.exe"
big_size=$(stat -c %s "$work/client-src/$big")
versioned="public, no-cache, no-transform"
zip_url=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["url"])' "$work/site/templates/veyra2/launcher.json")

expect "POST of the update reply" 200 no-store -X POST -H 'Content-Type: application/json' \
  --data '{"version": "launcher", "build": "1", "os": "windows", "platform": 1, "args": {}}' "$url/updater.php"
cmp -s "$work/body" "$work/site/updater.php" || fail "POST of the update reply: not the published reply"
[[ $(header content-type) == application/json ]] || fail "the update reply is not served as JSON"
expect "GET of the update reply" 200 no-store "$url/updater.php"
cmp -s "$work/body" "$work/site/updater.php" || fail "GET of the update reply: not the published reply"
expect "PUT of the update reply" 403 no-store -X PUT --data x "$url/updater.php"
expect "the signed envelope" 200 no-store "$url/templates/veyra2/assinatura.json?t=$(date +%s)"
expect "the launcher information" 200 no-store "$url/templates/veyra2/launcher.json"
expect "a client file under its version" 200 "$versioned" -H 'Accept-Encoding: gzip, br' "$big_url?v=$big_crc"
cmp -s "$work/body" "$work/client-src/$big" || fail "a client file asked for with compression came back changed"
[[ -z $(header content-encoding) ]] || fail "a client file was sent compressed"
[[ $(header content-type) == application/octet-stream ]] || fail "a client file is not served as bytes"
expect "a client file without a version" 200 "no-cache, no-transform" "$big_url"
expect "a missing client file" 404 no-store "$url/cliente/data/nao-existe.dat?v=1f"
expect "the rest of a client file" 206 "$versioned" -H 'Range: bytes=1048576-' "$big_url?v=$big_crc"
[[ $(header content-range) == "bytes 1048576-$((big_size - 1))/$big_size" ]] ||
  fail "the rest of a client file: Content-Range '$(header content-range)'"
cmp -s "$work/body" <(tail -c +1048577 "$work/client-src/$big") || fail "the rest of a client file: wrong bytes"
expect "the launcher package" 200 "public, no-cache, no-transform" "$zip_url"

# --- A publish while launchers are under way: one that read the reply before it asks for a file
# under the version that reply named, after the file was replaced. Whatever it gets, a cache on the
# way must not keep new bytes under the old version's address.
small="data/a b.map"
small_url="$url/cliente/data/a%20b.map"
old_crc=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["files"][sys.argv[2]])' "$work/site/updater.php" "$small")
cp -p "$work/client-src/$small" "$work/old-small"
expect "a client file before the publish" 200 "$versioned" "$small_url?v=$old_crc"
old_etag=$(header etag)
[[ -n $old_etag ]] || fail "a client file carries no ETag to be checked again by"
# The same size and the same time as before (files unpacked from an archive carry fixed times):
# only the bytes differ, and the copy's time must still give the new bytes another ETag.
printf 'MAPA\n%.0s' {1..400} >"$work/client-src/$small"
touch -r "$work/old-small" "$work/client-src/$small"
[[ $(stat -c %s "$work/client-src/$small") == $(stat -c %s "$work/old-small") ]] || fail "the new version's size differs"
"$build/tools/release/veyra2-release" publish --key "$key" --client "$work/client-src" --site-url "$url" \
  --out "$work/site" --launcher "$app" --launcher-version "$version" >/dev/null || fail "the second publish failed"
new_crc=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["files"][sys.argv[2]])' "$work/site/updater.php" "$small")
[[ $new_crc != "$old_crc" ]] || fail "the second publish did not change the file's version"
expect "new bytes under the old version's address" 200 "$versioned" "$small_url?v=$old_crc"
if ! cmp -s "$work/body" "$work/old-small"; then
  cmp -s "$work/body" "$work/client-src/$small" || fail "under the old version's address: neither the old bytes nor the new"
  [[ $(header cache-control) != *immutable* && $(header cache-control) == *no-cache* ]] ||
    fail "new bytes under the old version's address may be kept without being checked again"
fi
# A cache holding the old copy checks it again and is told it changed, not that it may keep it.
expect "the old copy checked again" 200 "$versioned" -H "If-None-Match: $old_etag" "$small_url?v=$old_crc"
cmp -s "$work/body" "$work/client-src/$small" || fail "checking the old copy again did not bring the new bytes"
new_etag=$(header etag)
[[ $new_etag != "$old_etag" ]] || fail "two versions of a client file share the ETag $new_etag"
expect "the new copy checked again" 304 "$versioned" -H "If-None-Match: $new_etag" "$small_url?v=$new_crc"

# --- A delta update through nginx: a large archive, then a release with a few bytes changed inside
# it. The launcher that holds the first copy must fetch only its chunk index (the top and a part of
# the chunk list) and the chunks around the change, and end with the new file.
archive="data/mundo.pak"
archive_size=$((8 * 1024 * 1024 + 4321))
head -c "$archive_size" /dev/urandom >"$work/client-src/$archive"
publish_again() {
  "$build/tools/release/veyra2-release" publish --key "$key" --client "$work/client-src" --site-url "$url" \
    --out "$work/site" --launcher "$app" --launcher-version "$version" >"$work/publish.out" || fail "$1: publish failed"
}
publish_again "the release with an archive"
top="$work/site/cliente/$archive.v2index"
list="$work/site/cliente/$archive.v2chunks"
[[ -s $top && -s $list ]] || fail "no chunk index (top and chunk list) beside the published archive"
archive_crc=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["files"][sys.argv[2]])' "$work/site/updater.php" "$archive")
# Both asked for under the top's SHA-256, as the launcher asks: kept like the file they describe.
top_sha=$(sha256sum "$top" | cut -d' ' -f1)
expect "the index's top" 200 "$versioned" "$url/cliente/data/mundo.pak.v2index?v=$top_sha"
cmp -s "$work/body" "$top" || fail "the index's top came back changed"
[[ $(header content-type) == application/octet-stream ]] || fail "the index's top is not served as bytes"
[[ -n $(header etag) ]] || fail "the index's top carries no ETag to be checked again by"
expect "a range of the chunk list" 206 "$versioned" -H 'Range: bytes=100-199' "$url/cliente/data/mundo.pak.v2chunks?v=$top_sha"
cmp -s "$work/body" <(tail -c +101 "$list" | head -c 100) || fail "a range of the chunk list: wrong bytes"
expect "the index's top without a version" 200 "no-cache, no-transform" "$url/cliente/data/mundo.pak.v2index"
expect "a single range of the archive" 206 "$versioned" -H 'Range: bytes=65536-131071' \
  "$url/cliente/data/mundo.pak?v=$archive_crc"
cmp -s "$work/body" <(tail -c +65537 "$work/client-src/$archive" | head -c 65536) || fail "a range of the archive: wrong bytes"

# update_client <what>: runs the launcher until the client is in line again.
update_client() {
  open_launcher || fail "$1: the packaged launcher showed no window"
  wait_until 'in_line || update_failed >/dev/null' 120 || true
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=
  update_failed && fail "$1: the launcher logged an update failure"
  in_line || fail "$1: the client folder was not brought in line"
  [[ -z $(find "$work/client" -name '*.part' -print -quit) ]] || fail "$1: a .part file was left"
}
update_client "the first copy of the archive"

# A few bytes changed in the middle, the size kept: only the bytes tell the versions apart.
printf 'VEYRA2' | dd of="$work/client-src/$archive" bs=1 seek=$((archive_size / 2)) conv=notrunc status=none
publish_again "the release with the archive changed"
grep -q "^delta $archive: " "$work/publish.out" || fail "publish did not say what the delta of $archive costs"
log_mark=$(wc -l <"$ngx/access.log")
update_client "the changed archive"
cmp -s "$work/client/$archive" "$work/client-src/$archive" || fail "the changed archive is not the published one"
# Every byte nginx sent for the archive and its index during this update, headers included.
python3 - "$ngx/access.log" "$log_mark" "$archive_size" <<'PY' || fail "the delta update fetched too much through nginx"
import sys
lines = [line.rstrip("\n").split("\t") for line in open(sys.argv[1], encoding="utf-8")][int(sys.argv[2]):]
size = int(sys.argv[3])
archive = [l for l in lines if l[0].split(" ")[1].split("?")[0].startswith("/cliente/data/mundo.pak")]
sent = sum(int(l[4]) for l in archive)
for l in archive:
    print(f"  {l[0]} -> {l[1]}, {l[4]} bytes")
print(f"the delta update: {sent} bytes sent for a {size}-byte archive in {len(archive)} requests")
# An index of a few kilobytes and a chunk or two around the change; a whole download sends it all.
sys.exit(0 if 0 < sent < size // 8 else 1)
PY
echo "nginx serving: ok"
