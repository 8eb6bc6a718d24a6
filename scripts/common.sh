# Shared by test.sh and run.sh: install what is missing, then configure and build.

# Debian packages the build, the tests and the programs need.
K7T_PACKAGES=(
  cmake g++ ninja-build pkg-config
  qt6-base-dev googletest libgtest-dev libgmock-dev
  xvfb xauth
  libreoffice-calc-nogui libreoffice-dev
)

k7t_as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs only the packages that are not installed yet; does nothing when all are there.
k7t_install_missing() {
  local missing=()
  local p
  for p in "${K7T_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    k7t_as_root apt-get update -qq
    k7t_as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
  fi
}

# k7t_build [targets...]: configures and builds everything, or only the targets given.
k7t_build() {
  local build_dir=${K7T_BUILD_DIR:-build}
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  if [ $# -gt 0 ]; then
    cmake --build "$build_dir" -j "$(nproc)" --target "$@"
  else
    cmake --build "$build_dir" -j "$(nproc)"
  fi
}

# k7t_ctest <build folder> [ctest arguments]: runs the tests of the build folder that the
# arguments select. A selection that matches no test fails the run, so a label or a name that no
# longer matches (a test folder renamed) never passes with nothing run.
k7t_ctest() {
  local build_dir=$1
  shift
  ctest --test-dir "$build_dir" --output-on-failure --no-tests=error -j "$(nproc)" "$@"
}

# k7t_selects_tests <build folder> [ctest arguments]: true when the arguments select a test there.
k7t_selects_tests() {
  local build_dir=$1
  shift
  local listing
  listing=$(ctest --test-dir "$build_dir" -N "$@")
  ! grep -q '^Total Tests: 0$' <<<"$listing"
}

# k7t_test_sanitized <build folder> <address|thread> "<folder> ..." [ctest arguments]: builds
# only the test programs of those test folders (k7t_<folder>_tests, and what they need) with
# the sanitizer, then runs their tests (labelled by folder). Arguments that select none of
# those tests (./test.sh -R Name, Name in another folder) run nothing there, said on standard
# error; folders without any test fail.
k7t_test_sanitized() {
  local build_dir=$1 sanitizer=$2
  local -a areas targets=()
  read -r -a areas <<<"$3"
  shift 3
  local area
  for area in "${areas[@]}"; do targets+=("k7t_${area}_tests"); done
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DK7T_SANITIZE="$sanitizer" >/dev/null
  cmake --build "$build_dir" -j "$(nproc)" --target "${targets[@]}"
  local labels
  labels=$(IFS='|'; echo "${areas[*]}")
  local -a folders=(-L "^(${labels})\$")
  if [ $# -gt 0 ] && k7t_selects_tests "$build_dir" "${folders[@]}" &&
    ! k7t_selects_tests "$build_dir" "${folders[@]}" "$@"; then
    echo "k7t_test_sanitized: no test of ${areas[*]} selected by $*: none run in $build_dir" >&2
    return 0
  fi
  k7t_ctest "$build_dir" "${folders[@]}" "$@"
}
