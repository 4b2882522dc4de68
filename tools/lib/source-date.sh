# Sourced by the build and release scripts: the time every artefact is
# dated by. The sourcing script sets root to the project folder and provides
# fail.
#
# source_date_epoch: sets and exports SOURCE_DATE_EPOCH, from the first of
#   - the environment, when the caller set it;
#   - the last commit, when root is the top of a git checkout (a folder
#     inside another project's checkout is not: that commit dates something
#     else);
#   - tools/lib/archive-stamp, which git archive fills in (export-subst in
#     .gitattributes) with the archived commit's time and id, when root was
#     unpacked from a source archive;
# and stops with an error naming all three otherwise.
#
# source_origin: after source_date_epoch, what the tree was taken from, for
#   the progress lines: "commit ID" or "the source archive of commit ID".

source_stamp_file="$root/tools/lib/archive-stamp"

source_checkout_top() {
  command -v git >/dev/null || return 1
  local top
  top=$(git -C "$root" rev-parse --show-toplevel 2>/dev/null) || return 1
  [ "$(cd "$top" && pwd -P)" = "$(cd "$root" && pwd -P)" ]
}

# source_archive_stamp: "TIME COMMIT" from the archive's stamp, or nothing
# when the file still holds git's placeholder (a checkout's copy).
source_archive_stamp() {
  [ -f "$source_stamp_file" ] || return 0
  local time commit
  read -r time commit <"$source_stamp_file" || true
  if [[ "$time" =~ ^[0-9]+$ ]] && [[ "$commit" =~ ^[0-9a-f]{40}$ ]]; then
    echo "$time $commit"
  fi
}

source_date_epoch() {
  source_origin=""
  if source_checkout_top; then
    source_origin="commit $(git -C "$root" rev-parse --short HEAD)"
    [ -n "${SOURCE_DATE_EPOCH:-}" ] || SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct)
  else
    local stamp commit
    stamp=$(source_archive_stamp)
    if [ -n "$stamp" ]; then
      commit=${stamp#* }
      source_origin="the source archive of commit ${commit:0:7}"
      [ -n "${SOURCE_DATE_EPOCH:-}" ] || SOURCE_DATE_EPOCH=${stamp%% *}
    elif [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
      if [ -e "$root/.git" ] && ! command -v git >/dev/null; then
        fail "SOURCE_DATE_EPOCH is unset, and $root is a git checkout but git is missing to read its last commit (Debian package git)"
      fi
      fail "SOURCE_DATE_EPOCH is unset, $root is no git checkout, and $source_stamp_file holds no date from git archive; set SOURCE_DATE_EPOCH to the time (seconds since 1970) to date the build by"
    fi
  fi
  [[ "$SOURCE_DATE_EPOCH" =~ ^[0-9]+$ ]] || fail "SOURCE_DATE_EPOCH is '$SOURCE_DATE_EPOCH', not a number of seconds"
  export SOURCE_DATE_EPOCH
}
