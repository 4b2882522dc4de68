# shellcheck shell=bash
# shellcheck disable=SC2154 # work is set by the sourcing script
# Throwaway signing keys for the apt tests, each in a GnuPG home of its own
# under $work/keys, so that no test reads or changes the user's keyring.
# Sourced; the sourcing script sets work.
#
#   new_key NAME: makes the key NAME, in $work/keys/NAME; prints its
#     fingerprint.
#   end_key_agents: ends the gpg-agents those homes started, before $work
#     is removed.

new_key() {
  local home="$work/keys/$1" fingerprint
  mkdir -p "$home"
  chmod 0700 "$home"
  GNUPGHOME=$home gpg --batch --quiet --passphrase '' \
    --quick-gen-key "PLIMBO $1 test key <$1@example.org>" ed25519 sign never 2>"$home.log" ||
    { echo "gpg made no key $1: $(cat "$home.log")" >&2; return 1; }
  fingerprint=$(GNUPGHOME=$home gpg --batch --list-secret-keys --with-colons 2>/dev/null | awk -F: '$1 == "fpr" { print $10; exit }')
  [ -n "$fingerprint" ] || { echo "gpg lists no fingerprint for the key $1" >&2; return 1; }
  echo "$fingerprint"
}

end_key_agents() {
  local home
  for home in "$work"/keys/*/; do
    GNUPGHOME=$home gpgconf --kill gpg-agent 2>/dev/null || true
  done
}
