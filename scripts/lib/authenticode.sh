# Authenticode signing of Windows programs with osslsigncode, for scripts that make what players
# download. Source it, call authenticode_setup with the signing options, then sign_windows_binary
# for each file; authenticode_cleanup removes the private copy of a password.
#
# The certificate is a PKCS#12 file (.p12/.pfx, key included) or a PEM certificate chain with its
# PEM key. A password comes from a file or from VEYRA2_SIGN_PASSWORD, never from the command line,
# which other users of the machine can read in the process list; osslsigncode is given a private
# file holding it.

signing_certificate=
signing_key=
signing_password_file=
signing_timestamp=
signing_private_dir=

# authenticode_setup <certificate> <key or ""> <password file or ""> <timestamp URL or "">
authenticode_setup() {
  signing_certificate=$1
  signing_key=$2
  signing_password_file=$3
  signing_timestamp=$4
  command -v osslsigncode >/dev/null || { echo "signing: osslsigncode is missing (scripts/deps installs it)" >&2; return 1; }
  [[ -r $signing_certificate ]] || { echo "signing: cannot read the certificate $signing_certificate" >&2; return 1; }
  case ${signing_certificate,,} in
    *.p12 | *.pfx)
      [[ -z $signing_key ]] || { echo "signing: a PKCS#12 file holds its key; --sign-key goes with a PEM certificate" >&2; return 1; } ;;
    *)
      [[ -n $signing_key && -r $signing_key ]] ||
        { echo "signing: a PEM certificate needs its key (--sign-key), readable" >&2; return 1; } ;;
  esac
  if [[ -n $signing_password_file ]]; then
    [[ -r $signing_password_file ]] || { echo "signing: cannot read the password file $signing_password_file" >&2; return 1; }
  elif [[ -n ${VEYRA2_SIGN_PASSWORD:-} ]]; then
    signing_private_dir=$(mktemp -d)
    chmod 700 "$signing_private_dir"
    (umask 077 && printf '%s' "$VEYRA2_SIGN_PASSWORD" >"$signing_private_dir/password")
    signing_password_file=$signing_private_dir/password
  fi
}

authenticode_cleanup() {
  [[ -n $signing_private_dir ]] && rm -rf "$signing_private_dir"
  signing_private_dir=
}

# sign_windows_binary <file> <description>: signs the file in place, through a copy beside it, so
# that a failed signing leaves the file as it was.
sign_windows_binary() {
  local file=$1 description=$2
  local signed="$file.signing"
  local arguments=(sign -h sha256 -n "$description" -in "$file" -out "$signed")
  if [[ -n $signing_key ]]; then
    arguments+=(-certs "$signing_certificate" -key "$signing_key")
  else
    arguments+=(-pkcs12 "$signing_certificate")
  fi
  [[ -n $signing_password_file ]] && arguments+=(-readpass "$signing_password_file")
  [[ -n $signing_timestamp ]] && arguments+=(-ts "$signing_timestamp")
  rm -f "$signed"
  if ! osslsigncode "${arguments[@]}" >"$signed.log" 2>&1; then
    cat "$signed.log" >&2
    rm -f "$signed" "$signed.log"
    echo "signing: osslsigncode could not sign $(basename "$file")" >&2
    return 1
  fi
  rm -f "$signed.log"
  mv "$signed" "$file"
}
