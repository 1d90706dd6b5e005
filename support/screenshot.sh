#!/usr/bin/env bash
# Starts Wortwise on a virtual X display, waits for its window and saves a
# picture of it.
#
#   support/screenshot.sh [program] [output.png] [WIDTH] [TABS]
#
# Defaults: build/app/wortwise and docs/screenshot.png. WIDTH, when given, is
# the window's width in pixels before the picture; TABS, the number of Tab
# presses (through the X server) before it. Needs Xvfb (xvfb), xwininfo
# (x11-utils), import (imagemagick) and, for WIDTH or TABS, xdotool; missing
# ones are installed with apt-get.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
program=${1:-$root/build/app/wortwise}
output=${2:-$root/docs/screenshot.png}
width=${3:-}
tabs=${4:-0}

need=()
command -v Xvfb >/dev/null || need+=(xvfb)
command -v xwininfo >/dev/null || need+=(x11-utils)
command -v import >/dev/null || need+=(imagemagick)
if [ -n "$width" ] || [ "$tabs" -gt 0 ]; then command -v xdotool >/dev/null || need+=(xdotool); fi
if ((${#need[@]})); then
  sudo=$([ "$(id -u)" -eq 0 ] || echo sudo)
  for try in 1 2 3 4 5 6 7; do  # the lists' lock cannot be waited for: try again
    $sudo apt-get update -qq && break
    [ "$try" -lt 7 ] || exit 1
    sleep 10
  done
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
    --no-install-recommends "${need[@]}"
fi
[ -x "$program" ] || { echo "no program at $program (build it first)" >&2; exit 1; }

work=$(mktemp -d)
xvfb_pid=
app_pid=
# Each step runs even if the one before it failed (under set -e, waiting for a program that had
# already failed would end the cleanup there).
cleanup() {
  if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; wait "$app_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display and writes its number to the descriptor given.
exec {fd}<> <(:)
Xvfb -displayfd "$fd" -screen 0 1600x1200x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
display=
for _ in $(seq 100); do
  read -r -t 0.1 -u "$fd" display && break || true
done
[ -n "$display" ] || { echo "Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=:$display

# A throw-away settings folder, so the picture shows the figures of a first run.
XDG_CONFIG_HOME=$work/config QT_QPA_PLATFORM=xcb "$program" >"$work/app.log" 2>&1 &
app_pid=$!

window=
for _ in $(seq 100); do
  window=$(xwininfo -root -tree 2>/dev/null | awk '/"Wortwise  / && / [0-9]+x[0-9]+\+/ {print $1; exit}')
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "the window did not appear" >&2; cat "$work/app.log" >&2; exit 1; }
# Let it paint its first frame.
sleep 1
if [ -n "$width" ]; then
  height=$(xwininfo -id "$window" | awk '/Height:/ {print $2}')
  xdotool windowsize "$window" "$width" "$height"
fi
if [ "$tabs" -gt 0 ]; then
  for _ in $(seq "$tabs"); do xdotool key --delay 50 Tab; done
fi
# Let it paint what these changed.
[ -z "$width" ] && [ "$tabs" -eq 0 ] || sleep 1

mkdir -p "$(dirname "$output")"
import -window "$window" "$output"
echo "$output"
