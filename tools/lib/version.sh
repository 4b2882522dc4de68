# Sourced by the build and release scripts: sets plimbo_version to the
# version that CMakeLists.txt's project() gives, the one place it is written.
# The sourcing script sets root to the project folder and provides fail.
plimbo_version=$(sed -n 's/^project(plimbo VERSION \([0-9][0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
[ -n "$plimbo_version" ] || fail "no version in $root/CMakeLists.txt's project()"
