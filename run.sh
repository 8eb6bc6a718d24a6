#!/usr/bin/env bash
# Installs what is missing, builds the programs (not the tests), lays out the program folder
# (./dist by default) with them and starts one of them from it:
#   ./run.sh [args...]           K7T_Extractor
#   ./run.sh viewer [args...]    K7T_Viewer (a first argument ending in .kvf names its settings file)
# Extra arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh
k7t_install_missing
k7t_build k7t_programs
prefix=${K7T_PREFIX:-$PWD/dist}
cmake --install "${K7T_BUILD_DIR:-build}" --prefix "$prefix" >/dev/null
program=K7T_Extractor
if [ "${1:-}" = viewer ]; then
  program=K7T_Viewer
  shift
elif [ "${1:-}" = extractor ]; then
  shift
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a "$prefix/$program" "$@"
fi
exec "$prefix/$program" "$@"
