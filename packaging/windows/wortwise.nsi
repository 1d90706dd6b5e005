; The Windows installer: wortwise.exe and wortwise-reg.exe under Program Files, a shortcut in
; the Start menu for everybody, and an uninstaller listed under Add/Remove Programs. /S installs
; and uninstalls without a word. Uninstalling leaves the figures each user has typed, which live
; in that user's part of the registry (HKEY_CURRENT_USER\Software\Quorvik\Wortwise); while the
; program runs, it takes nothing away.
;
;   makensis -DVERSION=2.0.0 -DPROGRAM=.../wortwise.exe -DREGTOOL=.../wortwise-reg.exe \
;            -DICON=.../wortwise.ico -DOUTFILE=.../wortwise-2.0.0-setup.exe wortwise.nsi

Unicode true
; A 64-bit installer puts the 64-bit program in the 64-bit Program Files, with no redirection.
Target amd64-unicode

!macro REQUIRE NAME
  !ifndef ${NAME}
    !error "${NAME} must be defined (-D${NAME}=...)"
  !endif
!macroend
!insertmacro REQUIRE VERSION
!insertmacro REQUIRE PROGRAM
!insertmacro REQUIRE REGTOOL
!insertmacro REQUIRE ICON
!insertmacro REQUIRE OUTFILE

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Wortwise"

Name "Wortwise"
Caption "Wortwise ${VERSION} Setup"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Wortwise"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
Icon "${ICON}"
UninstallIcon "${ICON}"
ManifestDPIAware true

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "Wortwise"
VIAddVersionKey /LANG=1033 "CompanyName" "Quorvik"
VIAddVersionKey /LANG=1033 "FileDescription" "Wortwise ${VERSION} Setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Quorvik"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Function .onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

; The installed files are dated by the install, not by the build: the same commit gives the same
; installer.
SetDateSave off

Section "Wortwise"
  SetOutPath "$INSTDIR"
  File "/oname=wortwise.exe" "${PROGRAM}"
  File "/oname=wortwise-reg.exe" "${REGTOOL}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortCut "$SMPROGRAMS\Wortwise.lnk" "$INSTDIR\wortwise.exe" "" "$INSTDIR\wortwise.exe" 0

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Wortwise"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Quorvik"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$\"$INSTDIR\wortwise.exe$\",0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" "$\"$INSTDIR\uninstall.exe$\""
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" "$\"$INSTDIR\uninstall.exe$\" /S"
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  ; Windows keeps a running program's file. Then nothing is taken away, so that the uninstaller
  ; and its entry are still there once the program is closed.
  ClearErrors
  Delete "$INSTDIR\wortwise.exe"
  IfErrors 0 +3
    MessageBox MB_OK|MB_ICONSTOP "Wortwise is still running. Close it, then uninstall again." /SD IDOK
    Abort "Wortwise is still running."
  Delete "$SMPROGRAMS\Wortwise.lnk"
  Delete "$INSTDIR\wortwise-reg.exe"
  Delete "$INSTDIR\uninstall.exe"
  ; Only if nothing else was put there.
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  ; HKEY_CURRENT_USER\Software\Quorvik\Wortwise, the figures, stays.
SectionEnd
