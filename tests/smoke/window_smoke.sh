#!/usr/bin/env bash
# Starts the program under a private Xvfb display, waits for its window, saves a screenshot and
# fails when the screen stays blank or the program dies.
#   window_smoke.sh <quorvel> <screenshot tool> <output.png>
set -euo pipefail
program=$1 screenshot=$2 output=$3

display=""
for n in $(seq 90 189); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "no free display number" >&2; exit 1; }

work=$(mktemp -d)
xvfb_pid="" program_pid=""
cleanup() {
  local status=$?
  for pid in $program_pid $xvfb_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT

Xvfb "$display" -screen 0 1024x768x24 -br -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 100); do
  DISPLAY=$display xdpyinfo >/dev/null 2>&1 && break
  kill -0 "$xvfb_pid" 2>/dev/null || { cat "$work/xvfb.log" >&2; exit 1; }
  sleep 0.1
done

# The program keeps its settings file beside itself: run a copy in a folder of its own.
cp "$program" "$work/quorvel"
DISPLAY=$display QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME=$work/config "$work/quorvel" &
program_pid=$!

DISPLAY=$display QT_QPA_PLATFORM=xcb "$screenshot" "$output" 60
kill -0 "$program_pid" 2>/dev/null || { echo "the program has ended" >&2; exit 1; }
echo "screenshot: $output"
