#!/usr/bin/env bash
# Checks Wortwise as a user gets it: installed into a fresh folder, or packed as a .deb.
#
#   check.sh install CMAKE BUILD   cmake --install BUILD into a fresh DESTDIR, then check it
#   check.sh package CPACK BUILD   pack BUILD into a fresh folder, then check the .deb
#   check.sh deb FILE              check a .deb made elsewhere (make package)
#   check.sh layout ROOT           check a tree installed elsewhere, ROOT being its prefix (.../usr)
#   check.sh buildinfo FILE        check the build information beside a .deb or the Windows packages
set -uo pipefail

readonly APP_ID=io.github.wortwise.Wortwise
readonly ICON_SIZES=(16 32 48 64 128 256)
# Everything an install puts under its prefix, and nothing else.
readonly EXPECTED_FILES=(
  bin/wortwise
  bin/wortwise-reg
  share/applications/$APP_ID.desktop
  share/metainfo/$APP_ID.metainfo.xml
  share/icons/hicolor/scalable/apps/$APP_ID.svg
  share/icons/hicolor/16x16/apps/$APP_ID.png
  share/icons/hicolor/32x32/apps/$APP_ID.png
  share/icons/hicolor/48x48/apps/$APP_ID.png
  share/icons/hicolor/64x64/apps/$APP_ID.png
  share/icons/hicolor/128x128/apps/$APP_ID.png
  share/icons/hicolor/256x256/apps/$APP_ID.png
  share/man/man1/wortwise.1.gz
  share/man/man1/wortwise-reg.1.gz
  share/doc/wortwise/copyright
  share/doc/wortwise/changelog.gz
)
# Libraries the binaries link, as Debian 12 names their packages.
readonly EXPECTED_DEPENDS=(libqt6widgets6 libqt6gui6 libqt6core6 libsqlite3-0 libstdc++6 libc6)

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

need_tool() {
  command -v "$1" >/dev/null && return 0
  echo "FAIL: $1 is missing: run 'make deps' (it installs $2)" >&2
  exit 1
}

# The width and height a PNG file declares in its header.
png_size() {
  od -An -tu1 -j16 -N8 "$1" |
    awk '{ printf "%dx%d", (($1*256+$2)*256+$3)*256+$4, (($5*256+$6)*256+$7)*256+$8 }'
}

# Whether process PID catches SIGTERM (its handler is in place).
handles_sigterm() {
  local caught
  caught=$(sed -n 's/^SigCgt:[[:space:]]*//p' "/proc/$1/status" 2>/dev/null) || return 1
  [ -n "$caught" ] && (( (16#$caught >> 14) & 1 ))
}

# Whether process PID is still running (not ended, nor ended and waiting to be reaped).
running() {
  local state
  state=$(sed -n 's/^State:[[:space:]]*\(.\).*/\1/p' "/proc/$1/status" 2>/dev/null)
  [ -n "$state" ] && [ "$state" != Z ]
}

# Waits until COMMAND... succeeds, checking every hundredth of a second; gives up after a minute,
# which only a hang takes.
wait_until() {
  local waited=0
  until "$@"; do
    [ $waited -ge 6000 ] && return 1
    sleep 0.01
    waited=$((waited + 1))
  done
}

desktop_key() {
  sed -n "s/^$2=//p" "$1" | head -n 1
}

# ROOT is the installed prefix (DESTDIR/usr).
check_layout() {
  local root=$1 file
  need_tool desktop-file-validate desktop-file-utils
  need_tool appstreamcli appstream

  for file in "${EXPECTED_FILES[@]}"; do
    [ -f "$root/$file" ] && [ -s "$root/$file" ] || fail "$file is not installed"
  done
  local unexpected
  unexpected=$(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | sort |
    comm -23 - <(printf '%s\n' "${EXPECTED_FILES[@]}" | sort))
  [ -z "$unexpected" ] || fail "installed but not expected: $(echo $unexpected)"

  for file in bin/wortwise bin/wortwise-reg; do
    [ -x "$root/$file" ] || fail "$file is not executable"
  done
  for file in share/applications/$APP_ID.desktop share/metainfo/$APP_ID.metainfo.xml \
              share/man/man1/wortwise.1.gz share/man/man1/wortwise-reg.1.gz \
              share/doc/wortwise/copyright share/doc/wortwise/changelog.gz; do
    [ -x "$root/$file" ] && fail "$file is executable"
  done

  local size png
  for size in "${ICON_SIZES[@]}"; do
    png=$root/share/icons/hicolor/${size}x${size}/apps/$APP_ID.png
    [ -f "$png" ] || continue
    [ "$(png_size "$png")" = "${size}x${size}" ] ||
      fail "$png is $(png_size "$png") pixels, not ${size}x${size}"
  done
  grep -q '<svg' "$root/share/icons/hicolor/scalable/apps/$APP_ID.svg" 2>/dev/null ||
    fail "the scalable icon is not an SVG image"

  local desktop=$root/share/applications/$APP_ID.desktop
  if [ -f "$desktop" ]; then
    desktop-file-validate "$desktop" || fail "desktop-file-validate rejects $desktop"
    # The menu starts Exec from PATH and looks Icon up in the icon theme by name.
    [ "$(desktop_key "$desktop" Exec)" = wortwise ] || fail "the desktop entry does not run wortwise"
    [ "$(desktop_key "$desktop" Icon)" = "$APP_ID" ] || fail "the desktop entry's icon is not $APP_ID"
    [ "$(desktop_key "$desktop" Name)" = Wortwise ] || fail "the desktop entry is not named Wortwise"
    desktop_key "$desktop" Categories | grep -Eq '(^|;)(Education|Utility);' ||
      fail "the desktop entry is filed under neither Education nor Utility"
  fi

  local metainfo=$root/share/metainfo/$APP_ID.metainfo.xml
  if [ -f "$metainfo" ]; then
    appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects $metainfo"
    grep -q "<launchable type=\"desktop-id\">$APP_ID.desktop</launchable>" "$metainfo" ||
      fail "the metainfo does not launch $APP_ID.desktop"
  fi

  if command -v groff >/dev/null; then
    for file in wortwise.1.gz wortwise-reg.1.gz; do
      local warnings
      warnings=$(gzip -dc "$root/share/man/man1/$file" | groff -man -ww -z 2>&1)
      [ -z "$warnings" ] || fail "$file: $warnings"
    done
  fi
  # The changelog names the version the metadata's latest release names.
  local version
  version=$(gzip -dc "$root/share/doc/wortwise/changelog.gz" 2>/dev/null | sed -n '1s/^wortwise (\([^)]*\)).*/\1/p')
  [ -n "$version" ] || fail "the changelog names no version"
  grep -q "<release version=\"$version\"" "$metainfo" 2>/dev/null ||
    fail "the metainfo has no release entry for $version"

  # The installed programs run on their own, away from the build tree, in a store of their own.
  export XDG_CONFIG_HOME=$scratch/config
  mkdir -p "$XDG_CONFIG_HOME"
  "$root/bin/wortwise-reg" '/?' | grep -q '^Usage:' || fail "bin/wortwise-reg /? prints no usage"
  # The window saves its figures when it is told to end; finding them shows it started. It is
  # told once it handles the signal; the deadlines only catch a hang.
  QT_QPA_PLATFORM=offscreen "$root/bin/wortwise" &
  local pid=$!
  wait_until eval 'handles_sigterm $pid || ! running $pid'
  if running "$pid"; then
    kill -TERM "$pid"
    wait_until eval '! running $pid' || { kill -KILL "$pid"; fail "bin/wortwise hangs when told to end"; }
    wait "$pid"
    [ $? -eq 0 ] || fail "bin/wortwise did not end cleanly when told to"
  else
    wait "$pid"
    fail "bin/wortwise ended before it was told to (exit status $?)"
  fi
  "$root/bin/wortwise-reg" query 'HKCU\Software\Quorvik\Wortwise\Wort' /v OG >/dev/null ||
    fail "bin/wortwise saved no figures when it was ended"
}

check_deb() {
  local deb=$1 info
  need_tool dpkg-deb dpkg
  info=$(dpkg-deb -I "$deb") || { fail "$deb is not a Debian package"; return; }
  echo "$info" | grep -E '^ (Package|Version|Architecture|Section|Depends):'
  field() { echo "$info" | sed -n "s/^ $1: //p"; }
  [ "$(field Package)" = wortwise ] || fail "the package is not named wortwise"
  [ "$(field Section)" = utils ] || fail "the package's section is not utils"
  [ "$(field Architecture)" = "$(dpkg --print-architecture)" ] ||
    fail "the package is not for $(dpkg --print-architecture)"
  local depends names dep
  depends=$(field Depends)
  names=$(echo "$depends" | tr ',|' '\n\n' | sed 's/^ *//; s/[ (].*//')
  for dep in "${EXPECTED_DEPENDS[@]}"; do
    grep -qxF "$dep" <<<"$names" || fail "Depends lacks $dep: $depends"
  done
  # Every dependency is a package this system has, at a version that satisfies it.
  if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
    apt-get install -s -qq "$(realpath "$deb")" >"$scratch/apt.log" 2>&1 ||
      fail "apt-get cannot resolve the package's dependencies: $(cat "$scratch/apt.log")"
  fi

  dpkg-deb -c "$deb" | awk '$2 != "root/root" { print; bad = 1 } END { exit bad }' ||
    fail "files in the package are not owned by root"
  # Debian's package checker: no errors and no warnings.
  need_tool lintian lintian
  lintian --fail-on error,warning --tag-display-limit 0 "$deb" >"$scratch/lintian.log" 2>&1 ||
    fail "lintian finds faults in the package: $(cat "$scratch/lintian.log")"
  mkdir -p "$scratch/deb"
  dpkg-deb -x "$deb" "$scratch/deb" || { fail "$deb cannot be unpacked"; return; }
  check_layout "$scratch/deb/usr"
}

# The Debian package that owns FILE, as dpkg -S names it (without its architecture). With /bin,
# /sbin and /lib* links into /usr, a file has two paths and dpkg knows only the one its package
# gives.
owner() {
  local other
  case "$1" in
    /usr/bin/* | /usr/sbin/* | /usr/lib*) other=${1#/usr} ;;
    *) other=/usr$1 ;;
  esac
  { dpkg-query -S "$1" || dpkg-query -S "$other"; } 2>/dev/null | head -n 1 | sed 's/[:,].*//'
}

# The files that shape the bytes of a build of KIND (deb or windows), found where the build finds
# them: the tools it runs, the libraries those run on, the headers, start files and libraries it
# compiles and links with. Each one's package must be named in the build information; this list
# is found apart from the one support/write-buildinfo.sh names, so that a package it forgets shows.
shaping_files() {
  local tool library
  if [ "$1" = deb ]; then
    local multiarch
    multiarch=$(c++ -print-multiarch)
    realpath "$(command -v c++)"
    c++ -print-prog-name=cc1plus
    for library in crt1.o crti.o crtbegin.o libc_nonshared.a libstdc++.so libgcc.a libgcc_s.so.1; do
      realpath -s "$(c++ -print-file-name=$library)"
      realpath "$(c++ -print-file-name=$library)"
    done
    echo /usr/include/stdio.h /usr/include/linux/limits.h
    echo "/usr/include/$multiarch/qt6/QtCore/qglobal.h" "/usr/include/$multiarch/qt6/QtWidgets/QLineEdit"
    echo /usr/lib/qt6/libexec/moc /usr/include/sqlite3.h
    for tool in ld strip dpkg-shlibdeps cpack gzip; do realpath "$(command -v $tool)"; done
    perl -MDpkg::Shlibs -e 'print $INC{"Dpkg/Shlibs.pm"}, "\n"'
    ls /usr/share/cmake-*/Modules/Internal/CPack/CPackDeb.cmake
    # The libraries that write for the linker (libbfd) and for cpack (libarchive, zlib), and those
    # the packed programs link directly, whose symbols files give dpkg-shlibdeps the Depends line.
    ldd "$(realpath "$(command -v ld)")" | awk '$1 ~ /^libbfd/ { print $3 }'
    ldd "$(realpath "$(command -v cpack)")" | awk '$1 ~ /^lib(archive|z)\./ { print $3 }'
    for tool in "$scratch"/buildinfo-deb/usr/bin/*; do
      objdump -p "$tool" | awk '$1 == "NEEDED" { print $2 }' | while read -r library; do
        ldd "$tool" | awk -v l="$library" '$1 == l && $3 ~ /^\// { print $3 }'
      done
    done | xargs -r realpath
  else
    local cxx=x86_64-w64-mingw32-g++-posix
    realpath "$(command -v $cxx)"
    $cxx -print-prog-name=cc1plus
    for library in crt2.o libstdc++.a libgcc.a libkernel32.a; do
      realpath "$($cxx -print-file-name=$library)"
    done
    echo /usr/share/mingw-w64/include/windows.h
    for tool in x86_64-w64-mingw32-ld x86_64-w64-mingw32-windres x86_64-w64-mingw32-strip \
                makensis cmake; do
      realpath "$(command -v $tool)"
    done
    echo /usr/share/nsis/Stubs/lzma_solid-amd64-unicode
    # The Python `make package-windows` runs (mk/windows.mk), its zipfile and the zlib under it.
    local python=/usr/bin/python3
    realpath $python
    $python -c 'import zipfile, zlib; print(zipfile.__file__); print(getattr(zlib, "__file__", ""))'
    ldd "$(realpath $python)" | awk '$1 ~ /^libz\./ { print $3 }' | xargs -r realpath
  fi
}

# FILE: the build information of a release build, beside what it describes.
check_buildinfo() {
  local file=$1 folder field kind
  [ -f "$file" ] || { fail "$file: no build information"; return; }
  folder=$(cd "$(dirname "$file")" && pwd -P)
  # The value of a one-line field, or the lines of a folded one.
  value() { sed -n "s/^$1: //p" "$file"; }
  folded() { sed -n "/^$1:\$/,/^[^ ]/{/^ /s/^ //p}" "$file"; }
  for field in Format Source Binary Architecture Version Build-Origin Build-Architecture \
               Build-Date; do
    [ -n "$(value $field)" ] || fail "$file: no $field field"
  done
  for field in Checksums-Sha256 Installed-Build-Depends Environment; do
    [ -n "$(folded $field)" ] || fail "$file: no $field field"
  done
  [ "$(value Format)" = 1.0 ] || fail "$file: Format is not 1.0"
  [ "$(value Source)" = wortwise ] || fail "$file: Source is not wortwise"
  [ "$(value Build-Architecture)" = "$(dpkg --print-architecture)" ] ||
    fail "$file: Build-Architecture is not $(dpkg --print-architecture)"
  grep -q "^Build-Path:" "$file" && fail "$file: names the path of the build"
  grep -qF "$folder" "$file" && fail "$file: holds the path of the build"
  local epoch
  epoch=$(folded Environment | sed -n 's/^SOURCE_DATE_EPOCH="\([0-9]*\)"$/\1/p')
  [ -n "$epoch" ] || fail "$file: Environment has no SOURCE_DATE_EPOCH"
  [ -z "$epoch" ] || [ "$(value Build-Date)" = "$(LC_ALL=C date -u -R -d "@$epoch")" ] ||
    fail "$file: Build-Date $(value Build-Date) is not SOURCE_DATE_EPOCH $epoch"
  if git -C "$folder" rev-parse HEAD >/dev/null 2>&1; then
    value Source-Commit | grep -q "^$(git -C "$folder" rev-parse HEAD)\(-dirty\)\?\$" ||
      fail "$file: Source-Commit $(value Source-Commit) is not the tree's $(git -C "$folder" rev-parse HEAD)"
  fi

  # Every artifact beside it, with its checksum and size.
  local expected=() sum size name listed=()
  if [ "$(value Architecture)" = win64 ]; then
    kind=windows
    expected=(win32/stripped/wortwise.exe win32/stripped/wortwise-reg.exe
              "wortwise-$(value Version)-win64.zip")
    ! command -v makensis >/dev/null || expected+=("wortwise-$(value Version)-setup.exe")
  else
    kind=deb
    [ "$(value Architecture)" = "$(dpkg --print-architecture)" ] ||
      fail "$file: Architecture is neither win64 nor $(dpkg --print-architecture)"
    expected=("wortwise_$(value Version)_$(value Architecture).deb")
  fi
  while read -r sum size name; do
    listed+=("$name")
    if [ ! -f "$folder/$name" ]; then
      fail "$file: $name is not beside it"
    elif [ "$(sha256sum <"$folder/$name" | cut -d' ' -f1)" != "$sum" ] ||
         [ "$(stat -c %s "$folder/$name")" != "$size" ]; then
      fail "$file: the SHA-256 or size of $name is not that of the file beside it"
    fi
  done < <(folded Checksums-Sha256)
  for name in "${expected[@]}"; do
    printf '%s\n' "${listed[@]}" | grep -qxF "$name" || fail "$file: does not list $name"
  done

  # Every package that shapes the bytes, at the version installed.
  local depends package version
  rm -f "$scratch/unowned"
  depends=$(folded Installed-Build-Depends | sed 's/,$//')
  if [ $kind = deb ]; then
    mkdir -p "$scratch/buildinfo-deb"
    dpkg-deb -x "$folder/${expected[0]}" "$scratch/buildinfo-deb" 2>/dev/null
  fi
  while read -r package; do
    [ -n "$package" ] || continue
    version=$(dpkg-query -W -f '${Version}' "$package" 2>/dev/null)
    grep -qxF "$package (= $version)" <<<"$depends" ||
      fail "$file: Installed-Build-Depends lacks $package (= $version)"
  done < <(shaping_files $kind | tr ' ' '\n' | while read -r f; do
             [ -n "$f" ] || continue
             package=$(owner "$f")
             # A file of no package cannot be named, nor installed again by its version.
             [ -n "$package" ] || echo "$f is in no Debian package" >"$scratch/unowned"
             echo "$package"
           done | sort -u)
  [ ! -f "$scratch/unowned" ] ||
    fail "$file: the build uses a file that no Debian package holds: $(cat "$scratch/unowned")"
}

case "${1:-}" in
  install)
    DESTDIR=$scratch/root "$2" --install "$3" --prefix /usr >"$scratch/install.log" ||
      { cat "$scratch/install.log"; fail "cmake --install failed"; }
    check_layout "$scratch/root/usr"
    ;;
  package)
    if ! command -v dpkg-shlibdeps >/dev/null; then
      echo "dpkg-shlibdeps is missing (dpkg-dev): 'make package' installs it" >&2
      exit 77
    fi
    "$2" --config "$3/CPackConfig.cmake" -B "$scratch/package" >"$scratch/cpack.log" 2>&1 ||
      { cat "$scratch/cpack.log"; fail "cpack failed"; }
    debs=("$scratch"/package/wortwise_*.deb)
    if [ -f "${debs[0]}" ]; then
      check_deb "${debs[0]}"
      check_buildinfo "${debs[0]%.deb}.buildinfo"
    else
      fail "cpack made no wortwise_*.deb"
    fi
    ;;
  deb)
    check_deb "$2"
    ;;
  layout)
    check_layout "$2"
    ;;
  buildinfo)
    check_buildinfo "$2"
    ;;
  *)
    sed -n '2,9s/^# \{0,1\}//p' "$0" >&2
    exit 2
    ;;
esac

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "all checks passed"
