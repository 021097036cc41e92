# A local code-signing certificate for the demo and the tests: a root of its own and a leaf for
# code signing under it, never trusted by any machine but the checks that are told to. Source it
# and call make_signing_certificate <folder>; it writes there
#   signing-root.pem                  the root, for `osslsigncode verify -CAfile`
#   signing.pem, signing-key.pem      the leaf and its key (PEM, no password)
#   signing.p12, signing.password     the same leaf and key as PKCS#12, and its password
make_signing_certificate() {
  local dir=$1
  mkdir -p "$dir"
  (
    set -e
    umask 077
    cd "$dir"
    openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj "/CN=Veyra 2 Local Signing Root" \
      -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign \
      -keyout signing-root-key.pem -out signing-root.pem
    openssl req -new -newkey rsa:2048 -nodes -subj "/CN=Veyra 2 Local Code Signing" \
      -keyout signing-key.pem -out signing.csr
    openssl x509 -req -in signing.csr -CA signing-root.pem -CAkey signing-root-key.pem \
      -set_serial "0x$(openssl rand -hex 8)" -days 30 -out signing.pem \
      -extfile <(printf '%s\n' basicConstraints=critical,CA:FALSE keyUsage=critical,digitalSignature \
                   extendedKeyUsage=codeSigning subjectKeyIdentifier=hash authorityKeyIdentifier=keyid)
    openssl rand -hex 16 >signing.password
    openssl pkcs12 -export -inkey signing-key.pem -in signing.pem -certfile signing-root.pem \
      -passout file:signing.password -out signing.p12
    rm -f signing.csr
  ) >"$dir/make.log" 2>&1 || { cat "$dir/make.log" >&2; return 1; }
}
