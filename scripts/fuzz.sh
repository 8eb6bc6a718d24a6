#!/usr/bin/env bash
# Fuzzes every target under fuzz/ with libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer
# for the given number of seconds each (default 600), all targets side by side. New inputs go to
# the local corpus build-fuzz/corpus/<target>/ (the kept corpus fuzz/corpus/<target>/ is only
# read); a crash, hang or leak leaves its input in build-fuzz/crashes/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh
seconds=${1:-600}
K7T_PACKAGES+=(clang libclang-rt-14-dev)
k7t_install_missing

build=${K7T_FUZZ_BUILD_DIR:-build-fuzz}
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DK7T_FUZZ=ON -DK7T_WERROR=OFF -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target k7t_fuzz_tests
targets=()
for program in "$build"/fuzz/k7t_fuzz_*; do
  [ -x "$program" ] && targets+=("${program##*/k7t_fuzz_}")
done

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
pids=()
for name in "${targets[@]}"; do
  mkdir -p "$build/corpus/$name" "$build/crashes/$name"
  "$build/fuzz/k7t_fuzz_$name" "$build/corpus/$name" "fuzz/corpus/$name" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/crashes/$name/" >"$build/$name.log" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!targets[@]}"; do
  name=${targets[$i]}
  if wait "${pids[$i]}"; then result=ok; else result=FAILED; status=1; fi
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/$name.log" | grep -o '[0-9]*$' || echo '?')
  echo "$name: $result, $runs executions in ${seconds} s (log $build/$name.log)"
done
exit $status
