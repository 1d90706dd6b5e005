#!/usr/bin/env bash
# Builds the packages of the last commit twice and compares them byte for byte (make
# check-reproducible).
#
#   check-reproducible.sh FOLDER
#
# Two fresh clones of HEAD in FOLDER (emptied first), at paths of different depth. The second is
# cloned and built at least a minute after the first, under another time zone and umask. Each
# builds only what ships (make package package-windows, without the tests). The Debian packages
# that shape the bytes are printed first; if one changed while the builds ran, as each build's
# information file (.buildinfo) records them, the check stops there: bytes from two environments
# need not agree. Then every artifact is compared, its build information too, and every file packed
# in the .deb and the .zip; no shipped file may hold the path of either clone. A difference is
# shown with diffoscope, installed when missing. The exit status is 0 only when everything is
# identical.
set -euo pipefail

if [ $# -ne 1 ]; then
  sed -n '2,15s/^# \{0,1\}//p' "$0" >&2
  exit 2
fi
repo=$(git rev-parse --show-toplevel)
commit=$(git -C "$repo" rev-parse HEAD)
[ -z "$(git -C "$repo" status --porcelain --untracked-files=no)" ] ||
  echo "Uncommitted changes are not built: the check builds $commit."

rm -rf "$1"
mkdir -p "$1"
out=$(cd "$1" && pwd -P)
readonly clones=("$out/one/wortwise" "$out/two/at/another/depth/wortwise-again")
readonly zones=(UTC Pacific/Kiritimati)  # 14 hours apart: another day for half of it
readonly umasks=(022 077)
# What ships, in each clone: the Debian package, the stripped Windows programs, the .zip and the
# installer, and the build information beside them.
readonly artifacts=('build/wortwise_*.deb' 'build-windows/win32/stripped/wortwise.exe'
                    'build-windows/win32/stripped/wortwise-reg.exe'
                    'build-windows/wortwise-*-win64.zip' 'build-windows/wortwise-*-setup.exe'
                    'build/wortwise_*.buildinfo' 'build-windows/wortwise-*-win64.buildinfo')
readonly buildinfos=('build/wortwise_*.buildinfo' 'build-windows/wortwise-*-win64.buildinfo')
started=$(date +%s)

# environment: the Debian packages that shape the bytes of both kinds of build, at the versions
# installed now, as the commit's build information names them.
environment() {
  local kind
  git -C "$repo" show "$commit:support/write-buildinfo.sh" >"$out/write-buildinfo.sh"
  for kind in deb windows; do
    echo "$kind:"
    bash "$out/write-buildinfo.sh" $kind --packages | sed 's/^/  /'
  done
}
# recorded CLONE: the same, as that clone's build information files record them.
recorded() {
  local kind pattern files
  for kind in deb windows; do
    echo "$kind:"
    [ $kind = deb ] && pattern=${buildinfos[0]} || pattern=${buildinfos[1]}
    files=("$1"/$pattern)
    [ -f "${files[0]}" ] || { echo "  (no $pattern)"; continue; }
    sed -n '/^Installed-Build-Depends:$/,/^[^ ]/{/^ /{s/,$//;p}}' "${files[0]}" | sed 's/^ /  /'
  done
}

echo "Built in $(. /etc/os-release && echo "$PRETTY_NAME"), with these Debian packages shaping the"
echo "bytes (support/write-buildinfo.sh), for the .deb and for the Windows packages:"
environment >"$out/environment-0"
sed 's/ (= / /; s/)$//' "$out/environment-0" |
  awk '/:$/ { print "  " $0; next } { printf "    %-36s %s\n", $1, $2 }'
echo

# build INDEX: clones the commit and builds its packages under that build's time zone and umask.
# The make that runs this script hands its own variables to a make started below it; these
# builds take none of them.
build() {
  local dir=${clones[$1]} log=$out/build-$(($1 + 1)).log
  echo "Build $(($1 + 1)): $dir (TZ=${zones[$1]}, umask ${umasks[$1]}), at $(date -u +%T) UTC"
  mkdir -p "$(dirname "$dir")"
  if ! (
    umask "${umasks[$1]}"
    export TZ=${zones[$1]}
    unset MAKEFLAGS MFLAGS MAKELEVEL
    git clone -q --no-checkout "$repo" "$dir" &&
      git -C "$dir" checkout -q --detach "$commit" &&
      make -C "$dir" package package-windows PACKAGE_CMAKE_ARGS=-DWORTWISE_BUILD_TESTS=OFF
  ) >"$log" 2>&1; then
    tail -n 40 "$log"
    echo "Build $(($1 + 1)) failed; its log: $log"
    exit 1
  fi
}

build 0
wait=$((started + 60 - $(date +%s)))
[ "$wait" -le 0 ] || sleep "$wait"
build 1

# The same packages before the first build and after each: another apt at work (an upgrade, a
# point release) changes what the compiler and the packers see, and then a difference in the bytes
# says nothing about the sources.
recorded "${clones[0]}" >"$out/environment-1"
recorded "${clones[1]}" >"$out/environment-2"
if ! cmp -s "$out/environment-0" "$out/environment-1" ||
   ! cmp -s "$out/environment-0" "$out/environment-2"; then
  echo
  echo "The environment changed while the builds ran; bytes built in two environments need not"
  echo "agree, so they are not compared. Packages as installed before the first build (-) and as"
  echo "each build's information records them (+):"
  for i in 1 2; do
    changes=$(diff -U0 "$out/environment-0" "$out/environment-$i" | grep '^[-+] ' || true)
    echo "  build $i:"
    if [ -n "$changes" ]; then sed 's/^\([-+]\) */    \1 /' <<<"$changes"; else echo "    the same"; fi
  done
  echo "Run the check again once the packages are settled."
  exit 1
fi

# Each build information file is complete and names the artifacts beside it.
for i in 0 1; do
  for pattern in "${buildinfos[@]}"; do
    for file in "${clones[$i]}"/$pattern; do
      "${clones[$i]}/tests/install/check.sh" buildinfo "$file" >"$out/buildinfo-check.log" 2>&1 || {
        cat "$out/buildinfo-check.log"
        echo "Build $((i + 1)): its build information ${file#"${clones[$i]}"/} is wrong."
        exit 1
      }
    done
  done
done

# The artifacts by their path in a clone; each pattern names one file.
paths=()
for pattern in "${artifacts[@]}"; do
  matches=()
  for match in "${clones[0]}"/$pattern; do [ -f "$match" ] && matches+=("${match#"${clones[0]}"/}"); done
  if [ ${#matches[@]} -ne 1 ]; then
    echo "The first build made ${#matches[@]} files $pattern, not one."
    exit 1
  fi
  paths+=("${matches[0]}")
done

# unpack CLONE PATH: the files packed in that artifact, under $out/unpacked-N/<its name>/.
unpack() {
  local file=$1/$2 into=$3/$(basename "$2")
  case "$2" in
    *.deb)
      mkdir -p "$into/ar"
      (cd "$into/ar" && ar x "$file")
      dpkg-deb -R "$file" "$into/files"
      ;;
    *.zip) python3 -m zipfile -e "$file" "$into" ;;
  esac
}

failed=0
for i in 0 1; do
  rm -rf "$out/unpacked-$((i + 1))"
  for path in "${paths[@]}"; do
    [ -f "${clones[$i]}/$path" ] || { echo "Build $((i + 1)) made no $path."; failed=1; continue; }
    unpack "${clones[$i]}" "$path" "$out/unpacked-$((i + 1))"
  done
done
[ $failed -eq 0 ] || exit 1

# The checksums of both builds, side by side: artifacts, then the files packed in them.
sums() { (cd "$1" && find . -type f -printf '%P\0' | LC_ALL=C sort -z | xargs -0 -r sha256sum); }
for i in 0 1; do
  (cd "${clones[$i]}" && sha256sum "${paths[@]}") >"$out/SHA256SUMS-$((i + 1))"
  sums "$out/unpacked-$((i + 1))" >"$out/PACKED-SHA256SUMS-$((i + 1))"
done
echo
echo "SHA-256 of the artifacts (first build, second build):"
join -j 2 -o 1.1,2.1,0 <(sort -k 2 "$out/SHA256SUMS-1") <(sort -k 2 "$out/SHA256SUMS-2") |
  while read -r one two name; do
    [ "$one" = "$two" ] && same=same || same=DIFFERENT
    printf '  %s\n  %s  %s %s\n' "$one" "$two" "$name" "$same"
  done

differing=()
for path in "${paths[@]}"; do
  cmp -s "${clones[0]}/$path" "${clones[1]}/$path" || differing+=("$path")
done
if ! diff -u --label first --label second "$out/PACKED-SHA256SUMS-1" "$out/PACKED-SHA256SUMS-2" \
  >"$out/packed.diff"; then
  echo
  echo "Packed files that differ (or are in one build only):"
  grep '^[-+][0-9a-f]' "$out/packed.diff" | sed 's/^/  /'
  failed=1
fi

# No path of either clone in a shipped file, nor in a file packed in one (the installer's are
# compressed: its programs are the stripped ones above).
echo
holders=()
for i in 0 1; do
  while IFS= read -r -d '' file; do
    if strings -a -n 6 "$file" | grep -qF -e "$out" -e "${clones[$i]}"; then
      holders+=("${file#"$out"/}")
    fi
  done < <(find "$out/unpacked-$((i + 1))" -type f -print0
    for path in "${paths[@]}"; do printf '%s\0' "${clones[$i]}/$path"; done)
done
if [ ${#holders[@]} -gt 0 ]; then
  echo "Shipped files holding the path of the build:"
  for file in "${holders[@]}"; do
    echo "  $file:"
    strings -a -n 6 "$out/$file" 2>/dev/null | grep -F "$out" | head -n 5 | sed 's/^/    /'
  done
  failed=1
else
  echo "No shipped file holds the path of the build (strings)."
fi

if [ ${#differing[@]} -gt 0 ]; then
  failed=1
  command -v diffoscope >/dev/null || make --no-print-directory -C "$repo" reproducible-deps
  for path in "${differing[@]}"; do
    report=$out/diffoscope-$(basename "$path").txt
    echo
    echo "== $path differs (diffoscope; the whole report: $report)"
    diffoscope --no-progress --text "$report" "${clones[0]}/$path" "${clones[1]}/$path" || true
    head -n 150 "$report"
    [ "$(wc -l <"$report")" -le 150 ] || echo "[... $(wc -l <"$report") lines in all]"
  done
fi

echo
elapsed=$(($(date +%s) - started))
printf 'Both builds and the comparison took %d min %02d s.\n' $((elapsed / 60)) $((elapsed % 60))
if [ $failed -ne 0 ]; then
  echo "Not reproducible: the two builds of $commit differ."
  exit 1
fi
echo "Reproducible: both builds of $commit gave the same ${#paths[@]} artifacts, byte for byte."
