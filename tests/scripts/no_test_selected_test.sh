#!/usr/bin/env bash
# The scripts' ctest runs fail when their selection matches no test (a test folder renamed):
# k7t_ctest of scripts/common.sh, run on this build's tests with a label no test has.
# Arguments: the source folder and the build folder.
set -uo pipefail
source_dir=$1
build_dir=$2
source "$source_dir/scripts/common.sh"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

declare -F k7t_ctest >/dev/null || fail "scripts/common.sh has no k7t_ctest"
# The build's tests seen from a folder of this test's own, so that these ctest runs write their
# logs there and not beside the run that started this test.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/k7t-ctest.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
echo "subdirs(\"$build_dir\")" >"$scratch/CTestTestfile.cmake"
k7t_selects_tests "$scratch" -L '^scripts$' || fail "the build's tests are not seen from $scratch"
k7t_selects_tests "$scratch" -L '^no such folder$' && fail "a label no test has selects tests"

output=$(k7t_ctest "$scratch" -L '^no such folder$' 2>&1)
status=$?
echo "$output"
[ "$status" -ne 0 ] || fail "k7t_ctest passed with no test run"
grep -q 'No tests were found' <<<"$output" || fail "k7t_ctest failed for another reason than no test"
echo "k7t_ctest fails when no test is selected"
