# shellcheck shell=bash
# Sourced by tools/lib/sign-release.sh and tools/publish-apt.sh: the keys a
# release is signed with. The sourcing script provides fail.
#
#   read_signing_keys "FINGERPRINT..."
#       Sets keys (the fingerprints, in order) and signers (gpg's
#       --local-user for each), and stops when GnuPG holds no secret key
#       for one of them.
read_signing_keys() {
  local fingerprint
  read -ra keys <<<"$1"
  signers=()
  for fingerprint in "${keys[@]}"; do
    gpg --batch --list-secret-keys "$fingerprint" >/dev/null 2>&1 ||
      fail "GnuPG has no secret key $fingerprint (GNUPGHOME=${GNUPGHOME:-~/.gnupg})"
    signers+=(--local-user "$fingerprint")
  done
}
