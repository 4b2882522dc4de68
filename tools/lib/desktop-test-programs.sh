# Sourced by the platform test scripts (tools/test-windows.sh,
# tools/test-web.sh), whose tests read screenshots with the desktop's test
# programs: the screen probe, and the renderer agreement program.

# build_desktop_test_programs FOLDER TARGET...: builds those test programs
# natively in FOLDER, as tools/test.sh configures its own build there. It
# installs only what configuring and building them needs (install-deps.sh's
# "test-programs"), not the whole test suite's set.
build_desktop_test_programs() {
  local folder=$1
  shift
  echo "Building the desktop's $* in $folder"
  "$root/tools/install-deps.sh" test-programs
  cmake -S "$root" -B "$folder" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLIMBO_WARNINGS_AS_ERRORS=ON >/dev/null
  cmake --build "$folder" -j "$jobs" --target "$@" >/dev/null
}
