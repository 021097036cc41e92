# Sourced by run.sh.
#   l  a client folder so deep that every client file's full Windows path is 300 characters or
#      more (past the old limit of 260): the update downloads and checks every file, and a second
#      start finds them up to date and writes nothing; the executable declares itself long-path
#      aware in its manifest

case_long_path() {
  local deep="$games/Caminho Longo" own_root=$MERIDAX_CLIENT_ROOT status=0 shortest root_win piece
  grep -aq 'longPathAware' "$exe" || { case_fail "no longPathAware in the manifest of $exe"; return 1; }
  shortest=$(cd "$release_client" && find . -type f -printf '%P\n' | awk '{ print length($0) }' | sort -n | head -n 1)
  piece=$(printf 'pasta%.0s' {1..12})
  rm -rf "$deep"
  mkdir -p "$deep"
  # Built from the short folder's Windows path: winepath gives nothing for a path this long.
  root_win="$(windows_path "$games")\\Caminho Longo"
  [[ $root_win == ?:\\* ]] || { case_fail "no Windows path for $games"; return 1; }
  while ((${#root_win} + 1 + shortest < 300)); do
    deep="$deep/$piece"
    root_win="$root_win\\$piece"
  done
  mkdir -p "$deep"
  echo "  client root: ${#root_win} characters; its shortest client file $((${#root_win} + 1 + shortest))"
  MERIDAX_CLIENT_ROOT=$root_win
  (
    open_launcher "$exe" "$out/l-first.out" || { case_fail "no launcher window"; exit 1; }
    tree_sizes "$release_client" >"$out/l-expected.txt"
    wait_until '[[ -z "$(tree_sizes "$deep" | LC_ALL=C comm -23 "$out/l-expected.txt" -)" && -f "$deep/.veyra2_cache.json" ]]' 300 ||
      { case_fail "the client never became complete"; tr -d '\r' <"$app/veyra2-launcher.log" 2>/dev/null | tail -n 5; exit 1; }
    sleep 2  # the cache is written once the last pass ends
    end_wine_processes
    check_client_files "$site/updater.php" "$deep" "$site/cliente" || exit 1

    tree_identities "$deep" | grep -v '\.veyra2_cache\.json' >"$out/l-before-second.txt"
    open_launcher "$exe" "$out/l-second.out" || { case_fail "no window on the second start"; exit 1; }
    sleep 8
    end_wine_processes
    tree_identities "$deep" | grep -v '\.veyra2_cache\.json' >"$out/l-after-second.txt"
    local changed
    changed=$(LC_ALL=C comm -13 "$out/l-before-second.txt" "$out/l-after-second.txt" | wc -l)
    echo "  files written by the second start: $changed"
    [[ $changed -eq 0 ]] || { case_fail "the second start wrote $changed files"; exit 1; }
  ) || status=1
  end_wine_processes
  MERIDAX_CLIENT_ROOT=$own_root
  rm -rf "$games/Caminho Longo"
  return "$status"
}
