#!/usr/bin/env bash
# Installs everything the tests need and fetches the SDL sources; then runs
# the steps below side by side, each as soon as the steps it needs have
# passed, on a share of the cores, with its log in build/test-logs/STEP.log
# (tools/lib/steps.sh), and ends with a table of every step's result and
# time. The steps: the whole suite with CTest (tools/test-suite.sh), the
# same under AddressSanitizer and UndefinedBehaviorSanitizer, the stored
# fuzz cases replayed and the asset loaders fuzzed for a minute
# (tools/fuzz.sh), the Windows release and its suites under Wine
# (tools/test-windows.sh), the suite cross-built for arm64 and i386
# (tools/test-foreign.sh), the web game under Node and in three browser
# engines (tools/test-web.sh), the portable Linux downloads in Debian 11, 12
# and 13 roots (tools/test-linux-portable.sh), the .deb installed and
# played in a Debian 13 root, and the stored fuzz cases and the files tests
# under the sanitizers against Debian 13's SDL libraries
# (tools/test-debian13.sh); last, once those that share
# its builds and the installed package have passed, the release built into
# dist/ and its downloads tested (tools/test-release.sh), then signed with a
# throwaway key and installed and upgraded from its apt repository in
# Debian 12 roots (tools/test-apt.sh); and this commit's source archive
# built into a release in a Debian 12 root without git, with the same bytes
# as dist/ but for the source archive (tests/release/source_archive_test.sh).
# Exits non-zero when a step failed or could not run.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/tools/lib/steps.sh"

# step NAME NEEDS SHARE COMMAND... (NEEDS: comma-separated, or -; SHARE: its
# weight when the cores are shared out, passed down as PLIMBO_JOBS)
# The packages come first, in three apt-get runs one after another, so that
# no two steps wait on dpkg's lock or unpack the same tree: the few that
# make Debian roots (the source archive's build starts at once, the
# portable build once the SDL sources are there), then the web build's and
# its browsers' with the SDL sources that the Windows, web and portable
# builds share (the web step is among the longest), then all the rest.
# A step's job count is fixed when it starts, and the steps that start
# together end minutes apart: the native suites after a few, the web and
# Windows builds long after. So the cores shared out are twice the
# machine's, and the long steps keep the machine busy once the short ones
# have ended.
# shellcheck disable=SC2034 # read by run_steps (tools/lib/steps.sh)
steps_cores=$(( $(nproc) * 2 ))
# A failed step's report shows this much of the end of its log: enough for
# the web step's browser reports and what a stopped step was running.
# shellcheck disable=SC2034 # read by run_steps (tools/lib/steps.sh)
steps_tail_lines=150
install_web_and_fetch() {
  "$root/tools/install-deps.sh" web web-test test-programs
  "$root/tools/fetch-sdl-sources.sh"
}
step roots - 1 "$root/tools/install-deps.sh" source-archive-test git linux-portable
step deps-web roots 1 install_web_and_fetch
step deps deps-web 1 "$root/tools/install-deps.sh" test windows foreign release web web-test linux-portable linux-portable-test debian13-test git source-archive-test
step native deps 4 "$root/tools/test-suite.sh" "$root/build/test"
step sanitize deps 4 "$root/tools/test-suite.sh" "$root/build/sanitize" -DPLIMBO_SANITIZE=address,undefined
step fuzz deps 1 "$root/tools/fuzz.sh" 60
# Each reads its screenshots with a desktop build of the test programs of
# its own, so that no two steps configure one folder at once.
step windows deps 4 env PLIMBO_NATIVE_BUILD="$root/build/windows-desktop" "$root/tools/test-windows.sh"
step foreign deps 2 "$root/tools/test-foreign.sh"
step web deps-web 6 "$root/tools/test-web.sh" "$root/build/web-desktop"
# The portable Linux downloads, built in a Debian 11 root (which needs
# nothing of this machine's but debootstrap, QEMU and the SDL sources, so it
# starts while the rest installs) and played in Debian 11, 12 and 13 roots
# without SDL.
step linux-portable-build deps-web 3 "$root/tools/build-linux-portable.sh" --suites
step linux-portable-roots roots 1 "$root/tools/test-linux-portable.sh" --roots
step linux-portable deps,linux-portable-build,linux-portable-roots 3 env PLIMBO_NATIVE_BUILD="$root/build/linux-portable-desktop" "$root/tools/test-linux-portable.sh"
# Debian 13 from this Debian 12, in two roots made while the rest installs
# (they need only debootstrap): the amd64 .deb, built here as the release
# builds it, installed with apt in one, which pulls in Debian 13's SDL
# libraries, and played; in the other, with Debian 13's compilers and -dev
# packages, the stored fuzz cases and the files tests under the sanitizers.
step debian13-roots roots 1 "$root/tools/test-debian13.sh" --roots
step debian13 deps,debian13-roots 2 "$root/tools/test-debian13.sh"
# The release is built in the Debian 12 release root, from a tree of its
# own (build/release-tree), so it needs only the roots' packages and starts
# beside the rest; the source archive's release shares that root. Its
# tests install and remove the packages that the native and foreign suites
# install too.
step release-build roots 3 "$root/tools/release.sh"
step release release-build,native,foreign 2 "$root/tools/test-release.sh" --built
# The release signed with a throwaway key, its apt repository served to new
# Debian 12 roots, and an upgrade to a second version. Their Debian 12
# needs only debootstrap, so it is made while the rest builds.
step apt-root roots 1 "$root/tools/test-apt.sh" --root
step apt release,apt-root 2 "$root/tools/test-apt.sh" "$root/dist"
# Where the builds take their date from; the SDL prefixes' stamps against
# the prefixes the Windows and web steps built.
step dates deps 1 bash "$root/tests/build-tools/source_date_test.sh"
step sdl-stamps windows,web 1 bash "$root/tests/build-tools/sdl_stamp_test.sh"
# This commit's source archive built into a release in a Debian 12 root
# without git, beside the other steps; then compared with dist/.
step source-archive roots 3 bash "$root/tests/release/source_archive_test.sh" build
step source-archive-compare release,source-archive 1 bash "$root/tests/release/source_archive_test.sh" compare "$root/dist"
run_steps
