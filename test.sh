#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh
k7t_install_missing
k7t_build
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "${K7T_BUILD_DIR:-build}" --output-on-failure -j "$(nproc)" "$@"
