#!/usr/bin/env bash
# Writes the build information of a release build: what was built, from which commit, on what
# date, with which Debian packages at which versions, and the SHA-256 of each artifact, in the
# form of Debian's .buildinfo files (deb-buildinfo(5); packaging/README.md says where it departs).
#
#   write-buildinfo.sh deb|windows OUT VERSION EPOCH COMMIT ARTIFACT...
#   write-buildinfo.sh deb|windows --packages
#
# OUT goes beside the artifacts, which it names by their path from its own folder; EPOCH is
# the build's date (seconds since 1970), COMMIT the source commit ("-" when the tree has no git
# history, and the field is left out). --packages prints only the installed packages that shape
# the bytes of that kind of build, one "name (= version)" a line. The same build in the same
# environment gives the same file: it holds no path of the build and no time but the build's date.
set -euo pipefail

# The Debian packages whose files go into the artifacts or decide their bytes; patterns are
# dpkg-query's. Those not installed are left out. Packages the build does not shape, such as
# those of the tests, are not named: a verifier installs these at their versions, not the hundreds
# they depend on.
#   The .deb: the compiler and its runtime (code, start files, libstdc++); binutils (the linker,
#   strip); libc's headers, start files and libc_nonshared.a, and the kernel headers under them;
#   the Qt and SQLite headers, moc and uic, and the libraries linked, whose symbols files give
#   dpkg-shlibdeps the Depends line (with a linker that links what is not needed as well, as
#   Clang's does, Qt's OpenGL libraries too); dpkg-shlibdeps itself; cpack, which writes the ar and tar
#   archives, with libarchive and zlib, which compress them; gzip, which compresses the manual
#   pages and the changelog.
readonly DEB_PACKAGES=(
  g++ gcc cpp g++-12 gcc-12 cpp-12 libstdc++-12-dev libgcc-12-dev libstdc++6 libgcc-s1
  binutils binutils-common binutils-x86-64-linux-gnu libbinutils
  libc6-dev libc6 libc-dev-bin linux-libc-dev
  qt6-base-dev qt6-base-dev-tools libqt6core6 libqt6gui6 libqt6widgets6 libqt6dbus6
  libglx0 libopengl0
  libsqlite3-dev libsqlite3-0
  dpkg-dev libdpkg-perl dpkg
  cmake cmake-data libarchive13 zlib1g gzip
)
#   The Windows programs, the .zip and the installer: every MinGW-w64 package (compilers, binutils
#   with windres and strip, the Windows headers and libraries, the static runtime); NSIS with its
#   stubs and plug-ins; Python and its zipfile module, which write the icon and the .zip, with
#   zlib, which compresses the .zip; CMake, which writes the resource script.
readonly WINDOWS_PACKAGES=(
  '*mingw-w64*'
  nsis nsis-common
  python3 python3-minimal python3.11 python3.11-minimal libpython3.11-minimal libpython3.11-stdlib
  zlib1g
  cmake cmake-data
)

usage() {
  sed -n '6,7s/^# \{0,1\}//p' "$0" >&2
  exit 2
}

# The installed packages of the kind's list, sorted, as "name (= version)".
packages() {
  local -n list=$1
  # dpkg-query fails when a name matches no package at all; those are left out as well.
  { dpkg-query -W -f '${db:Status-Abbrev} ${Package} ${Version}\n' "${list[@]}" 2>/dev/null || true; } |
    awk '$1 == "ii" { print $2 " (= " $3 ")" }' | LC_ALL=C sort -u
}

[ $# -ge 2 ] || usage
case "$1" in
  deb) list=DEB_PACKAGES architecture=$(dpkg --print-architecture) binary=wortwise ;;
  windows) list=WINDOWS_PACKAGES architecture=win64 binary="wortwise wortwise-reg" ;;
  *) usage ;;
esac
if [ "$2" = --packages ]; then
  packages $list
  exit 0
fi
[ $# -ge 6 ] || usage
out=$2 version=$3 epoch=$4 commit=$5
shift 5
[[ "$epoch" =~ ^[0-9]+$ ]] || { echo "$epoch: not a number of seconds since 1970" >&2; exit 2; }

folder=$(cd "$(dirname "$out")" && pwd -P)
origin=$(. /etc/os-release 2>/dev/null && echo "${NAME%% *}") || origin=unknown

# Written beside itself, then put in place: a failed write leaves no half file.
temporary=$(mktemp "$out.XXXXXX")
trap 'rm -f "$temporary"' EXIT
{
  echo "Format: 1.0"
  echo "Source: wortwise"
  echo "Binary: $binary"
  echo "Architecture: $architecture"
  echo "Version: $version"
  [ "$commit" = - ] || echo "Source-Commit: $commit"
  echo "Checksums-Sha256:"
  for artifact in "$@"; do
    path=$(cd "$(dirname "$artifact")" && pwd -P)/$(basename "$artifact")
    [ -f "$path" ] || { echo "$artifact: no such file" >&2; exit 1; }
    case "$path" in
      "$folder"/*) name=${path#"$folder"/} ;;
      *) echo "$artifact is not in $folder or below it" >&2; exit 1 ;;
    esac
    echo " $(sha256sum <"$path" | cut -d' ' -f1) $(stat -c %s "$path") $name"
  done
  echo "Build-Origin: $origin"
  echo "Build-Architecture: $(dpkg --print-architecture)"
  echo "Build-Date: $(LC_ALL=C date -u -R -d "@$epoch")"
  echo "Installed-Build-Depends:"
  packages $list | sed 's/^/ /; $!s/$/,/'
  echo "Environment:"
  echo " SOURCE_DATE_EPOCH=\"$epoch\""
} >"$temporary"
chmod 644 "$temporary"
mv -f "$temporary" "$out"
trap - EXIT
