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

# k7t_test_sanitized <build folder> <address|thread> "<folder> ..." [ctest arguments]: builds
# only the test programs of those test folders (k7t_<folder>_tests, and what they need) with
# the sanitizer, then runs their tests (labelled by folder).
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
  ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)" -L "^(${labels})\$" "$@"
}
