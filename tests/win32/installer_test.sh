#!/bin/sh
# The installer under Wine, in the prefix of make test-windows: a silent install puts both
# programs under Program Files, a Start-menu shortcut and an uninstall entry in place; the
# installed program starts and saves (the program tests, run against it); a silent uninstall
# removes all of it but the figures the user typed.
#
#   installer_test.sh WINE SETUP.exe win32_program_tests.exe
set -u
wine=$1
setup=$2
program_tests=$3

[ -n "${WINEPREFIX:-}" ] || { echo "needs a Wine prefix (WINEPREFIX): run it through make test-windows"; exit 1; }
failures=0
check() {  # check WHAT COMMAND...
  what=$1
  shift
  if "$@" >/dev/null 2>&1; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
absent() { ! "$@"; }
# Waits (up to a minute, only against a hang) until the command succeeds.
eventually() {
  i=0
  until "$@" >/dev/null 2>&1; do
    i=$((i + 1))
    [ $i -le 600 ] || return 1
    sleep 0.1
  done
}

folder="$WINEPREFIX/drive_c/Program Files/Wortwise"
shortcut="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Wortwise.lnk"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Wortwise'
figures_key='HKCU\Software\Quorvik\Wortwise\Wort'

"$wine" reg delete 'HKCU\Software\Quorvik\Wortwise' /f >/dev/null 2>&1
check "the installer runs silently" "$wine" "$setup" /S
for f in wortwise.exe wortwise-reg.exe uninstall.exe; do
  check "installed: $f" test -f "$folder/$f"
done
check "the Start-menu shortcut" test -f "$shortcut"
check "the uninstall entry names the program" \
  sh -c "'$wine' reg query '$uninstall_key' /v DisplayName | grep -q 'REG_SZ *Wortwise'"
check "the uninstall entry's quiet uninstall" \
  sh -c "'$wine' reg query '$uninstall_key' /v QuietUninstallString | grep -qi 'uninstall.exe.* /S'"

echo "The installed program, end to end:"
if WORTWISE_PROGRAM='C:\Program Files\Wortwise\wortwise.exe' \
    "$wine" "$program_tests" --gtest_brief=1; then
  echo "ok: the installed program starts and saves"
else
  echo "FAILED: the installed program starts and saves"
  failures=$((failures + 1))
fi
check "the figures are in the registry" "$wine" reg query "$figures_key" /v OG

# Windows keeps a program's file while it runs: uninstalling then takes nothing away, so that the
# uninstaller and its entry are still there once the program is closed.
echo "Uninstalling while the program runs:"
program='Program Files.Wortwise.wortwise\.exe'
"$wine" "$folder/wortwise.exe" >/dev/null 2>&1 &
check "the program is up" eventually pgrep -f "$program"
"$wine" "$folder/uninstall.exe" /S >/dev/null 2>&1
# It runs from a copy of itself in the temporary folder.
eventually absent pgrep -f 'nsu.*\.tmp'
for f in wortwise.exe wortwise-reg.exe uninstall.exe; do
  check "... leaves $f" test -f "$folder/$f"
done
check "... the shortcut" test -f "$shortcut"
check "... and the uninstall entry" "$wine" reg query "$uninstall_key"
"$wine" taskkill /im wortwise.exe >/dev/null 2>&1
check "the program closes" eventually absent pgrep -f "$program"

# The uninstaller copies itself away and runs from there, so this returns at once.
"$wine" "$folder/uninstall.exe" /S >/dev/null 2>&1
check "the uninstaller removes the programs" eventually absent test -e "$folder/wortwise.exe"
check "... and itself and the folder" eventually absent test -e "$folder"
check "... and the shortcut" absent test -e "$shortcut"
# The uninstaller takes the folder away before the entry.
check "... and the uninstall entry" eventually absent "$wine" reg query "$uninstall_key"
check "the user's figures stay" "$wine" reg query "$figures_key" /v OG

[ $failures -eq 0 ]
