#!/usr/bin/python3
"""Checks an apt repository that tools/publish-apt.sh made, as a fetched
copy may hold it, before anything is published into it: the repository's
dists/stable/InRelease must carry a good signature by a key of KEYRING
(gpgv), its Release must be the text InRelease signs, every file under
dists/ must match the size and SHA256 the signed Release lists for it, and
every file in pool/ the size and SHA256 a listed Packages gives it. A file
that no signed list names, a link, or anything else in the repository is
refused too. The lists are read with libapt-pkg (python3-apt), the parser
apt itself reads them with, so what is checked here is what apt would see.

Prints one line and exits 0 when the repository holds exactly what its
signature vouches for; otherwise names the first file that does not, and
exits 1.

Usage: tools/lib/check-apt-repository.py REPOSITORY KEYRING
  KEYRING: an OpenPGP keyring file in binary form (gpg --export), such as
  packaging/plimbo-archive-keyring.gpg
"""
import hashlib
import os
import subprocess
import sys
import tempfile

try:
    import apt_pkg
except ImportError:
    # Said as such, not as a traceback that its callers would take for a
    # repository that does not check out.
    print("check-apt-repository: python3-apt is missing, for /usr/bin/python3 "
          "(tools/install-deps.sh release)", file=sys.stderr)
    sys.exit(2)

SUITE = "dists/stable"
# The files of the suite that the Release cannot list: itself and its signatures.
SIGNED_FILES = ("Release", "InRelease", "Release.gpg")
# What a repository of tools/publish-apt.sh holds at its top: its two
# folders, and its two keyring files, which no list names.
TOP_FOLDERS = ("pool", "dists")
TOP_FILES = ("plimbo-archive-keyring.gpg", "plimbo-archive-keyring.asc")


class Refused(Exception):
    pass


def refuse(path, why):
    raise Refused(f"{path}: {why}")


def sha256_and_size(path):
    digest = hashlib.sha256()
    size = 0
    with open(path, "rb") as stream:
        for block in iter(lambda: stream.read(1 << 20), b""):
            digest.update(block)
            size += len(block)
    return digest.hexdigest(), size


def safe_relative(path, where):
    """A listed name must stay inside the folder it is read against."""
    parts = path.split("/")
    if path.startswith("/") or any(part in ("", ".", "..") for part in parts):
        refuse(where, f"lists the unsafe name {path!r}")
    return path


def files_of(repository):
    """Every file of the repository, relative to it; refuses what is neither
    a file nor a folder (a link could point anywhere), and anything at the
    top that no repository of ours holds."""
    found = []
    for folder, subfolders, files in os.walk(repository):
        for name in subfolders + files:
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, repository)
            if folder == repository and name not in (TOP_FOLDERS if name in subfolders else TOP_FILES):
                refuse(relative, "is no part of an apt repository of this project")
            if os.path.islink(path):
                refuse(relative, "is a link, not a file")
            if name in files:
                if not os.path.isfile(path):
                    refuse(relative, "is not a regular file")
                found.append(relative)
    return found


def good_signature(command, what):
    """Runs gpgv, its status lines on its output; true when at least one
    signature is good and none is bad, as apt takes a Release: a signature
    by a key not in the keyring (while a key is replaced, the other key's)
    neither counts nor refuses. Good is GOODSIG, as apt counts it: gpgv
    also says VALIDSIG for a signature by a key that has since expired or
    been revoked (EXPKEYSIG, REVKEYSIG), which apt takes as no signature."""
    status = subprocess.run(command, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, text=True, check=False).stdout
    words = [line.split()[1:2] for line in status.splitlines() if line.startswith("[GNUPG:] ")]
    if ["BADSIG"] in words:
        refuse(what, "carries a bad signature")
    if ["GOODSIG"] not in words:
        for word, why in (("REVKEYSIG", "is signed by a key that has been revoked"),
                          ("EXPKEYSIG", "is signed by a key that has expired"),
                          ("EXPSIG", "carries a signature that has expired")):
            if [word] in words:
                refuse(what, why)
    return ["GOODSIG"] in words and ["VALIDSIG"] in words


def verified_release(repository, keyring, work):
    """The text that InRelease signs, once its signature is checked; and the
    Release and Release.gpg beside it, which must say the same."""
    suite = os.path.join(repository, SUITE)
    inrelease = os.path.join(suite, "InRelease")
    if not os.path.isfile(inrelease):
        refuse(f"{SUITE}/InRelease", "is missing: this is no signed repository")
    # A GnuPG home of its own, so that no keyring but KEYRING is consulted.
    gpgv = ["gpgv", "--homedir", work, "--keyring", os.path.abspath(keyring), "--status-fd", "1"]
    text_file = os.path.join(work, "Release")
    if not good_signature(gpgv + ["--output", text_file, inrelease], f"{SUITE}/InRelease"):
        refuse(f"{SUITE}/InRelease", f"has no good signature by a key of {keyring}")
    with open(text_file, "rb") as stream:
        text = stream.read()
    release = os.path.join(suite, "Release")
    if os.path.isfile(release):
        with open(release, "rb") as stream:
            if stream.read() != text:
                refuse(f"{SUITE}/Release", "differs from the text that InRelease signs")
        detached = os.path.join(suite, "Release.gpg")
        if os.path.isfile(detached) and not good_signature(gpgv + [detached, release], f"{SUITE}/Release.gpg"):
            refuse(f"{SUITE}/Release.gpg", f"has no good signature by a key of {keyring}")
    return text.decode("utf-8")


def listed_in_release(text):
    """The suite's files the signed Release lists, each with its SHA256 and size."""
    release = apt_pkg.TagSection(text)
    if "SHA256" not in release:
        refuse(f"{SUITE}/InRelease", "lists no SHA256 checksums")
    listed = {}
    for line in release["SHA256"].splitlines():
        words = line.split()
        if not words:
            continue
        if len(words) != 3 or not words[1].isdigit():
            refuse(f"{SUITE}/InRelease", f"has a SHA256 line that is not 'checksum size name': {line!r}")
        digest, size, name = words
        listed[f"{SUITE}/{safe_relative(name, f'{SUITE}/InRelease')}"] = (digest.lower(), int(size))
    return listed


def check_file(repository, relative, expected, lister):
    path = os.path.join(repository, relative)
    if not os.path.isfile(path):
        refuse(relative, f"is listed in {lister} but missing")
    if sha256_and_size(path) != expected:
        refuse(relative, f"does not match the SHA256 and size that {lister} lists")


def check(repository, keyring):
    files = files_of(repository)
    with tempfile.TemporaryDirectory() as work:
        os.chmod(work, 0o700)
        text = verified_release(repository, keyring, work)
    lists = listed_in_release(text)
    for relative, expected in sorted(lists.items()):
        check_file(repository, relative, expected, f"the signed {SUITE}/Release")
    for relative in files:
        if relative.startswith("dists/") and relative not in lists and \
                relative not in (f"{SUITE}/{name}" for name in SIGNED_FILES):
            refuse(relative, f"is not listed in the signed {SUITE}/Release")

    # Each package's file, as each list that names it gives it.
    packages = {}
    for relative in sorted(lists):
        if os.path.basename(relative) not in ("Packages", "Packages.gz"):
            continue
        # By its path, so that libapt-pkg opens a .gz as apt does.
        for section in apt_pkg.TagFile(os.path.join(repository, relative)):
            fields = [section.get(name) for name in ("Filename", "Size", "SHA256")]
            if None in fields or not fields[1].isdigit():
                refuse(relative, f"lists {section.get('Package')!r} without a Filename, Size and SHA256")
            filename = safe_relative(fields[0], relative)
            if not filename.startswith("pool/"):
                refuse(relative, f"lists {filename}, which is not in pool/")
            expected = (fields[2].lower(), int(fields[1]))
            if packages.setdefault(filename, (expected, relative))[0] != expected:
                refuse(filename, f"has other checksums in {relative} than in {packages[filename][1]}")
    for filename, (expected, lister) in sorted(packages.items()):
        check_file(repository, filename, expected, lister)
    for relative in files:
        if relative.startswith("pool/") and relative not in packages:
            refuse(relative, "is not listed in any Packages of the signed Release")
    return len(lists), len(packages)


def main():
    if len(sys.argv) != 3:
        print(f"usage: {sys.argv[0]} REPOSITORY KEYRING", file=sys.stderr)
        return 2
    repository, keyring = sys.argv[1:]
    try:
        if not os.path.isdir(repository):
            refuse(repository, "is no folder")
        lists, packages = check(repository, keyring)
    except Refused as refusal:
        print(f"check-apt-repository: refused {repository}: {refusal}", file=sys.stderr)
        return 1
    print(f"{repository}: InRelease signed by a key of {keyring}, and every file as it says "
          f"(lists: {lists}, pool files: {packages})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
