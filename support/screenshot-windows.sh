#!/bin/sh
# Takes the picture of the Windows program's window for the README: wortwise.exe under Wine, in a
# throw-away Wine prefix on a private virtual display, with the figures of a first start.
#
#   support/screenshot-windows.sh [BUILD-FOLDER] [OUT.png] [WIDTH] [TABS]  (make screenshot-windows)
#
# BUILD-FOLDER is the Windows build (build-windows), which holds wortwise.exe and win32_capture.exe.
# WIDTH, when not 0, is the window's width before the picture; TABS, the Tab keys pressed before it.
set -eu

build=${1:-build-windows}
out=${2:-docs/screenshot-windows.png}
width=${3:-0}
tabs=${4:-0}
wine=${WINE64:-/usr/lib/wine/wine64}
wineserver=${WINESERVER:-/usr/lib/wine/wineserver}
here=$(cd "$(dirname "$0")" && pwd)
for f in "$build/app/wortwise.exe" "$build/win32/win32_capture.exe"; do
  [ -f "$f" ] || { echo "$f is missing: make windows-build first" >&2; exit 1; }
done

prefix=$(mktemp -d "${TMPDIR:-/tmp}/wortwise-shot-XXXXXX")
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset WAYLAND_DISPLAY
xvfb=""
stop() {
  "$wineserver" -k >/dev/null 2>&1 || true
  "$wineserver" -w >/dev/null 2>&1 || true
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  rm -rf "$prefix"
}
trap stop EXIT
trap 'exit 130' INT TERM

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$prefix/display" \
  </dev/null >"$prefix/xvfb.log" 2>&1 &
xvfb=$!
i=0
until grep -q . "$prefix/display" 2>/dev/null; do
  i=$((i + 1))
  [ $i -le 300 ] || { echo "Xvfb did not start" >&2; cat "$prefix/xvfb.log" >&2; exit 1; }
  sleep 0.1
done
export DISPLAY=":$(head -n1 "$prefix/display")"

"$wineserver" -p </dev/null >/dev/null 2>&1
"$wine" wineboot --init </dev/null >"$prefix/wineboot.log" 2>&1
# Wine's own fonts, where Debian's Wine does not look for them (see mk/windows.mk).
for f in /usr/share/wine/fonts/*; do
  [ -e "$prefix/drive_c/windows/Fonts/$(basename "$f")" ] || ln -s "$f" "$prefix/drive_c/windows/Fonts/"
done
# No window manager runs here: Wine draws the frame and the caption itself.
"$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null 2>&1

"$wine" "$build/app/wortwise.exe" </dev/null >/dev/null 2>&1 &
"$wine" "$build/win32/win32_capture.exe" TFormWortwiseMain "$prefix/shot.bmp" 60 "$width" "$tabs" \
  </dev/null
python3 "$here/bmp_to_png.py" "$prefix/shot.bmp" "$out"
echo "Wrote $out"
