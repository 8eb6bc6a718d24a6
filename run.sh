#!/usr/bin/env bash
# Installs what is missing, builds the programs (not the tests), lays out the program folder
# (./dist by default) with them and starts one of them from it:
#   ./run.sh [args...]           K7T_Extractor
#   ./run.sh viewer [args...]    K7T_Viewer (a first argument ending in .kvf names its settings file)
# Extra arguments go to the program. Without a display the program gets a virtual one of its own.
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
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$prefix/$program" "$@"
fi

# Without a display the program runs on a virtual one of this script's own, in a session of its
# own: Ctrl+C in this shell (or its hang-up, or a kill of the job) reaches the program alone, which
# closes as Close Application does, its settings written, while the display still runs. The
# display goes once the program has ended.
folder=$(mktemp -d "${TMPDIR:-/tmp}/k7t-display.XXXXXX")
display_pid=
end_display() {
  if [ -n "$display_pid" ]; then
    kill "$display_pid" 2>/dev/null || true
    wait "$display_pid" 2>/dev/null || true
  fi
  rm -rf "$folder"
}
trap end_display EXIT
# Put off until the program has ended (bash runs a trap once its foreground command is done).
trap 'exit 129' HUP
trap 'exit 143' TERM
# Only this user's programs may use the display: the key is in a file only this user reads.
cookie=$(mcookie)
: >"$folder/Xauthority"
xauth -q -f "$folder/Xauthority" add :0 . "$cookie"
mkfifo "$folder/display"
setsid Xvfb -displayfd 3 -auth "$folder/Xauthority" -nolisten tcp -screen 0 1280x1024x24 \
  3>"$folder/display" 2>"$folder/Xvfb.log" &
display_pid=$!
# The display's number, once it takes clients; nothing when it did not start.
number=
read -r number <"$folder/display" || true
if [ -z "$number" ]; then
  cat "$folder/Xvfb.log" >&2
  echo "run.sh: the virtual display did not start" >&2
  exit 1
fi
xauth -q -f "$folder/Xauthority" add ":$number" . "$cookie"
echo "run.sh: $program on the virtual display :$number (XAUTHORITY=$folder/Xauthority)" >&2
status=0
DISPLAY=":$number" XAUTHORITY="$folder/Xauthority" "$prefix/$program" "$@" || status=$?
exit "$status"
