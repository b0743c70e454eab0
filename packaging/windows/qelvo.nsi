; The Windows installer: a per-user install (no administrator), a Start-menu shortcut and an
; uninstaller. packaging/windows/package.sh builds it:
;   makensis -DVERSION=1.0.0 -DFILES=<the program's files> -DICON=<qelvo.ico> -DOUTFILE=<setup.exe> qelvo.nsi
; 64-bit only: a 32-bit installer cannot tell a 64-bit system's folders apart.
Unicode true
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!define PUBLISHER "Qelvo"

; The pages in English or Simplified Chinese: with more than one language loaded, the installer
; picks the one of the system's user interface (English where neither matches).
LoadLanguageFile "${NSISDIR}\Contrib\Language files\English.nlf"
LoadLanguageFile "${NSISDIR}\Contrib\Language files\SimpChinese.nlf"

Name "Qelvo"
Caption "Qelvo ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Qelvo"
InstallDirRegKey HKCU "Software\Qelvo" "InstallDir"
Icon "${ICON}"
UninstallIcon "${ICON}"
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "Qelvo task runner"
VIAddVersionKey /LANG=0 "FileDescription" "Qelvo task runner setup"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Qelvo"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Qelvo"
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File "${FILES}\qelvo.exe"
  File "${FILES}\qelvo.com"
  File "${FILES}\qelvo-window.dll"
  File "${FILES}\qelvo-script.exe"
  File "${FILES}\libcurl-*.dll"
  File "${FILES}\README.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortCut "$SMPROGRAMS\Qelvo.lnk" "$INSTDIR\qelvo.exe"
  WriteRegStr HKCU "Software\Qelvo" "InstallDir" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Qelvo"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\qelvo.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext current
  ; The daily run goes with the program: the user's own Task Scheduler task (its name ends with
  ; the user's security identifier, which the program knows) and the stored cookie (the
  ; history of runs stays, as a user's record). Nothing set up is no error.
  nsExec::Exec '"$INSTDIR\qelvo.com" --daily off'
  Delete "$SMPROGRAMS\Qelvo.lnk"
  Delete "$INSTDIR\qelvo.exe"
  Delete "$INSTDIR\qelvo.com"
  Delete "$INSTDIR\qelvo-window.dll"
  Delete "$INSTDIR\qelvo-script.exe"
  Delete "$INSTDIR\libcurl-*.dll"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegKey HKCU "Software\Qelvo"
SectionEnd
