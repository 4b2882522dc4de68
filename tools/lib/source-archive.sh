# Sourced by tools/release.sh, after tools/lib/source-date.sh's
# source_date_epoch: what the release's source archive is made of, from a
# git checkout or from a tree unpacked from an earlier source archive.
#
# check_source_tree: in a checkout, stops when tracked files have
#   uncommitted changes (the builds would hold them and the archive, which
#   is the commit, would not). An unpacked archive has no commit to check
#   against; it is said so, and the tree is taken as it is.
#
# pack_source_archive OUTPUT PREFIX: OUTPUT (.tar.gz) with every file under
#   PREFIX/. From a checkout, git archive of HEAD: the commit's files, each
#   dated by the commit, and tools/lib/archive-stamp filled in with the
#   commit's time and id. From an unpacked archive, the tree itself packed
#   again with GNU tar, leaving out what .gitignore names at the top (build/,
#   dist/, ...): names in byte order, every entry dated SOURCE_DATE_EPOCH,
#   owner and group root (0), and git archive's modes (0664, or 0775 for folders and
#   programs). That holds the same entries with the same modes and contents,
#   and the same stamp, as the archive it was unpacked from, but not its
#   bytes: git writes its tar headers in a format of its own.

check_source_tree() {
  if source_checkout_top; then
    [ -z "$(git -C "$root" status --porcelain --untracked-files=no)" ] ||
      fail "the working tree has uncommitted changes; commit or stash them first"
  else
    echo "No git checkout: $root is taken as it is, as $source_origin"
  fi
}

pack_source_archive() {
  local output=$1 prefix=$2
  if source_checkout_top; then
    # gzip -n leaves out its own time.
    git -C "$root" archive --format=tar --prefix="$prefix/" HEAD | gzip -9 -n >"$output"
    return
  fi
  local prune=() pattern
  while read -r pattern; do
    case "$pattern" in ''|'#'*|'!'*) continue ;; esac
    pattern=${pattern%/}
    if [ "${pattern#/}" != "$pattern" ]; then
      prune+=(-path "./${pattern#/}" -o)
    else
      prune+=(-name "$pattern" -o)
    fi
  done < <(cat "$root/.gitignore" 2>/dev/null)
  local list
  list=$(mktemp)
  # The folder itself first, as git archive has it, then its contents.
  { echo .
    (cd "$root" && find . -mindepth 1 \( "${prune[@]}" -false \) -prune -o -printf '%P\n' | LC_ALL=C sort |
      sed 's|^|./|')
  } >"$list"
  (cd "$root" && tar --create --format=gnu --no-recursion --verbatim-files-from --files-from="$list" \
    --hard-dereference --owner=root:0 --group=root:0 --mtime="@$SOURCE_DATE_EPOCH" \
    --mode=u=rwX,g=rwX,o=rX --transform="s|^\\.|$prefix|S") | gzip -9 -n >"$output"
  rm -f "$list"
}
