#!/usr/bin/env bash
# The downloads as CI makes them: scripts/windows-dist with a throwaway self-signed
# code-signing certificate, every signature checked with osslsigncode verify (and an
# unsigned file shown to fail that check). Then what the wine installer tests run, in OUT:
#   setup.exe           the signed installer just built
#   older-setup.exe     the same files as version 0.0.1, to upgrade from
#   account-driver.exe  the installer's account steps without its pages
#   signing-cert.pem    the certificate, to check the installed uninstaller's signature
#   dist-signed.sh BUILD OUT SOURCE_DIR
set -euo pipefail
build=$1
out=$2
src=$3
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

password=$(openssl rand -hex 16)
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$out/signing-cert.pem" -days 2 \
  -subj "/CN=dezoz-idava throwaway test signing" -addext "extendedKeyUsage=codeSigning" 2>/dev/null
openssl pkcs12 -export -inkey "$work/key.pem" -in "$out/signing-cert.pem" -out "$work/signing.pfx" \
  -passout "pass:$password"

listing=$(DEZOZ_SIGN_PFX="$work/signing.pfx" DEZOZ_SIGN_PASSWORD="$password" "$src/scripts/windows-dist" "$build" "$out/dist")
zip=$(sed -n 1p <<<"$listing")
setup=$(sed -n 2p <<<"$listing")
[ -f "$zip" ] && [ -f "$setup" ] || { echo "windows-dist made no zip or setup.exe: $listing"; exit 1; }

status=0
verify() {
  osslsigncode verify -CAfile "$out/signing-cert.pem" -in "$1" >"$work/verify.out" 2>&1
}
mkdir "$work/unzipped"
unzip -q "$zip" -d "$work/unzipped"
for exe in "$setup" "$work"/unzipped/*/bin/*.exe; do
  if verify "$exe"; then
    echo "signed: $(basename "$exe")"
  else
    echo "NOT signed as expected: $exe"; cat "$work/verify.out"; status=1
  fi
done
# The check can fail: the unsigned build does not pass it.
if verify "$build/windows/dezoz-idava.exe"; then
  echo "osslsigncode verify passed an unsigned file"; status=1
fi

cp "$setup" "$out/setup.exe"
"$src/scripts/windows-installer" "$(dirname "$zip")/$(basename "$zip" .zip)" "$out/older-setup.exe" 0.0.1
makensis -V2 -INPUTCHARSET UTF8 -DOUTFILE="$out/account-driver.exe" -DINSTALLER_DIR="$src/installer/windows" \
  "$src/tests/wine/account_driver.nsi" >"$work/makensis.out" || { cat "$work/makensis.out"; exit 1; }
echo "setup.exe: $(stat -c %s "$setup") bytes"
exit $status
