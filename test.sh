#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. Then, each in a build folder of its
# own and building only the test programs they need, the comm and platform tests under the
# thread sanitizer (build-tsan) and all tests but the platform and office ones, the fuzz corpora
# and comm among them, under the address and undefined-behaviour sanitizers (build-asan).
# K7T_SANITIZERS=0 leaves those two runs out.
# Arguments go to every ctest run. A selection that matches no test fails the first run (which
# holds every test); a sanitizer run that holds none of the tests it selects runs nothing.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh
k7t_install_missing
k7t_build
export QT_QPA_PLATFORM=offscreen
k7t_ctest "${K7T_BUILD_DIR:-build}" "$@"

if [ "${K7T_SANITIZERS:-1}" != 0 ]; then
  export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
  export ASAN_OPTIONS="detect_leaks=1:${ASAN_OPTIONS:-}"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
  k7t_test_sanitized build-tsan thread "comm platform" "$@"
  # comm under both: its threads' tear-down is where a use after free would be.
  k7t_test_sanitized build-asan address "shared ui sim extractor viewer fuzz comm" "$@"
fi
