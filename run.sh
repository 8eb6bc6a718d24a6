#!/usr/bin/env bash
# Installs what is missing, builds, lays out the program folder (./dist by default) and
# starts K7T_Extractor from it. Extra arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh
k7t_install_missing
k7t_build
prefix=${K7T_PREFIX:-$PWD/dist}
cmake --install "${K7T_BUILD_DIR:-build}" --prefix "$prefix" >/dev/null
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a "$prefix/K7T_Extractor" "$@"
fi
exec "$prefix/K7T_Extractor" "$@"
