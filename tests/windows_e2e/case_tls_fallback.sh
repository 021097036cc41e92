# Sourced by run.sh.
#   t  HTTPS inspected on the way: the package's cacert.pem knows none of the dev server's chain,
#      which only the machine's Root store vouches for (as an antivirus's own root would be): every
#      request is tried a second time against the store, the update completes, and the log says so
#      in one line for the whole run

case_tls_fallback() {
  local inspected_app="$games/Inspecionado" inspected_client="$games/Cliente Inspecionado"
  local fingerprint own_root=$MERIDAX_CLIENT_ROOT status=0 lines
  rm -rf "$inspected_app" "$inspected_client"
  cp -a "$app" "$inspected_app"
  # A bundle of one unrelated root: the dev server's chain is not in it.
  cp "$out/signing/signing-root.pem" "$inspected_app/_internal/cacert.pem"
  mkdir -p "$inspected_client"
  MERIDAX_CLIENT_ROOT=$(windows_path "$inspected_client")
  fingerprint=$(openssl x509 -in "$ca" -noout -fingerprint -sha1 | cut -d= -f2 | tr -d ':')
  local store_key="HKLM\\Software\\Microsoft\\SystemCertificates\\Root\\Certificates\\$fingerprint"
  (
    wine "$helpers/veyra2_wt_trust.exe" "$(windows_path "$ca")" >"$out/t-trust.out" 2>&1 ||
      { cat "$out/t-trust.out"; case_fail "the CA could not be put in the Root store"; exit 1; }
    open_launcher "$inspected_app/Veyra 2.exe" "$out/t.out" || { case_fail "no launcher window"; exit 1; }
    tree_sizes "$release_client" >"$out/t-expected.txt"
    wait_until '[[ -z "$(tree_sizes "$inspected_client" | LC_ALL=C comm -23 "$out/t-expected.txt" -)" && -f "$inspected_client/.veyra2_cache.json" ]]' 300 ||
      { case_fail "the client never became complete"; tr -d '\r' <"$inspected_app/veyra2-launcher.log" 2>/dev/null | tail -n 5; exit 1; }
    end_wine_processes
    check_client_files "$site/updater.php" "$inspected_client" "$site/cliente" || exit 1
    lines=$(tr -d '\r' <"$inspected_app/veyra2-launcher.log" | grep -c 'https aceito pelo repositorio do sistema')
    tr -d '\r' <"$inspected_app/veyra2-launcher.log" | grep -m 1 'https aceito' | sed 's/^/  log: /'
    [[ $lines -eq 1 ]] || { case_fail "$lines log lines about the system's store, not one"; exit 1; }
  ) || status=1
  end_wine_processes
  wine reg delete "$store_key" /f >/dev/null 2>&1
  MERIDAX_CLIENT_ROOT=$own_root
  rm -rf "$inspected_app" "$inspected_client"
  return "$status"
}
