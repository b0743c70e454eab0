; The Windows installer: a per-user install (no administrator) into the user's own folder, a
; Start-menu shortcut and an uninstaller; both stop, with nothing changed, while Qelvo runs
; from the install folder (status 3; a folder outside the user's own: status 4). packaging/windows/package.sh builds it:
;   makensis -DVERSION=1.0.0 -DFILES=<the program's files> -DICON=<qelvo.ico> -DOUTFILE=<setup.exe> qelvo.nsi
; 64-bit only: a 32-bit installer cannot tell a 64-bit system's folders apart.
Unicode true
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!define PUBLISHER "Qelvo"

!include LogicLib.nsh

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

; A file that cannot be written stops the install (Retry or Cancel), never skipped silently.
AllowSkipFiles off

LangString RUNNING ${LANG_ENGLISH} "Qelvo is running from $INSTDIR ($R0). Close its window and wait for a running check to end, then choose Retry."
LangString RUNNING ${LANG_SIMPCHINESE} "Qelvo 正在从 $INSTDIR 运行（$R0）。请关闭它的窗口，等正在进行的检查结束，然后点“重试”。"
LangString NOT_OWN_FOLDER ${LANG_ENGLISH} "Qelvo installs for you alone, without administrator rights, so it can only go into a folder inside your own user folder ($PROFILE). Choose a folder there."
LangString NOT_OWN_FOLDER ${LANG_SIMPCHINESE} "Qelvo 只为你一人安装，不需要管理员权限，所以只能装在你自己的用户文件夹（$PROFILE）里。请在那里选择一个文件夹。"
LangString NOT_ALL_REMOVED ${LANG_ENGLISH} "Some of Qelvo's files in $INSTDIR could not be removed. Close Qelvo and run the uninstaller again (it stays in Settings > Apps)."
LangString NOT_ALL_REMOVED ${LANG_SIMPCHINESE} "$INSTDIR 中 Qelvo 的部分文件无法删除。请关闭 Qelvo，再运行一次卸载程序（它仍在“设置 > 应用”中）。"

; Sets $R0 to the first of the programs in $INSTDIR that is running, or to "" when none is: a
; running program's file (and a loaded library's) cannot be opened for writing.
!macro FIND_RUNNING_FILE FILE
  ${If} $R0 == ""
  ${AndIf} ${FileExists} "$INSTDIR\${FILE}"
    ClearErrors
    FileOpen $R1 "$INSTDIR\${FILE}" a
    ${If} ${Errors}
      StrCpy $R0 "${FILE}"
    ${Else}
      FileClose $R1
    ${EndIf}
  ${EndIf}
!macroend

; Asks until no Qelvo of $INSTDIR runs (Retry), or stops with nothing changed (Cancel; in a
; silent run at once, with a non-zero status).
!macro CLOSE_RUNNING_FUNCTION UN
Function ${UN}CloseRunningQelvo
  ${Do}
    StrCpy $R0 ""
    !insertmacro FIND_RUNNING_FILE qelvo.exe
    !insertmacro FIND_RUNNING_FILE qelvo.com
    !insertmacro FIND_RUNNING_FILE qelvo-script.exe
    !insertmacro FIND_RUNNING_FILE qelvo-window.dll
    ${If} $R0 == ""
      Return
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(RUNNING)" /SD IDCANCEL IDRETRY retry
    DetailPrint "$(RUNNING)"
    SetErrorLevel 3
    Abort
    retry:
  ${Loop}
FunctionEnd
!macroend
!insertmacro CLOSE_RUNNING_FUNCTION ""
!insertmacro CLOSE_RUNNING_FUNCTION "un."

; A per-user installer cannot write Program Files or another user's folder: only a folder
; inside the user's own ($PROFILE) is taken. Sets $R0 to "" when $INSTDIR is one.
Function CheckOwnFolder
  StrCpy $R0 "no"
  StrLen $R2 "$PROFILE\"
  StrCpy $R3 "$INSTDIR" $R2
  StrLen $R4 "$INSTDIR"
  ${If} $R3 == "$PROFILE\"
  ${AndIf} $R4 > $R2
    StrCpy $R0 ""
  ${EndIf}
  ; Nor a ".." that climbs out of it (the folder need not exist yet to be resolved).
  StrCpy $R5 0
  ${DoWhile} $R0 == ""
    StrCpy $R6 "$INSTDIR" 3 $R5
    ${If} $R6 == ""
      ${ExitDo}
    ${EndIf}
    ${If} $R6 == "\.."
    ${OrIf} $R6 == "/.."
      StrCpy $R0 "no"
    ${EndIf}
    IntOp $R5 $R5 + 1
  ${Loop}
FunctionEnd

Function DirectoryLeave
  Call CheckOwnFolder
  ${If} $R0 != ""
    MessageBox MB_OK|MB_ICONEXCLAMATION "$(NOT_OWN_FOLDER)"
    Abort
  ${EndIf}
FunctionEnd

Page directory "" "" DirectoryLeave
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Qelvo"
  SetShellVarContext current
  ; A silent install (/D=) gets the directory page's rule too: nothing is written outside.
  Call CheckOwnFolder
  ${If} $R0 != ""
    MessageBox MB_OK|MB_ICONSTOP "$(NOT_OWN_FOLDER)" /SD IDOK
    DetailPrint "$(NOT_OWN_FOLDER)"
    SetErrorLevel 4
    Abort
  ${EndIf}
  ; An upgrade over a running Qelvo would fail on its files halfway.
  Call CloseRunningQelvo
  SetOutPath "$INSTDIR"
  ; The uninstaller and its entry before the files: an install that fails halfway (a full
  ; disk) leaves nothing that Settings > Apps cannot remove.
  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKCU "Software\Qelvo" "InstallDir" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Qelvo"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\qelvo.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  File "${FILES}\qelvo.exe"
  File "${FILES}\qelvo.com"
  File "${FILES}\qelvo-window.dll"
  File "${FILES}\qelvo-script.exe"
  File "${FILES}\libcurl-*.dll"
  File "${FILES}\sqlite3.dll"
  File "${FILES}\README.txt"
  CreateShortCut "$SMPROGRAMS\Qelvo.lnk" "$INSTDIR\qelvo.exe"
SectionEnd

Section "Uninstall"
  SetShellVarContext current
  Call un.CloseRunningQelvo
  ; The daily run goes with the program: the user's own Task Scheduler task (its name ends with
  ; the user's security identifier, which the program knows) and the stored cookie (the
  ; history of runs stays, as a user's record). Nothing set up is no error.
  nsExec::Exec '"$INSTDIR\qelvo.com" --daily off'
  Delete "$INSTDIR\qelvo.exe"
  Delete "$INSTDIR\qelvo.com"
  Delete "$INSTDIR\qelvo-window.dll"
  Delete "$INSTDIR\qelvo-script.exe"
  Delete "$INSTDIR\libcurl-*.dll"
  Delete "$INSTDIR\sqlite3.dll"
  Delete "$INSTDIR\README.txt"
  ; Whatever stayed keeps the uninstaller, its entry and the shortcut, to be tried again.
  ${If} ${FileExists} "$INSTDIR\qelvo.exe"
  ${OrIf} ${FileExists} "$INSTDIR\qelvo.com"
  ${OrIf} ${FileExists} "$INSTDIR\qelvo-window.dll"
  ${OrIf} ${FileExists} "$INSTDIR\qelvo-script.exe"
  ${OrIf} ${FileExists} "$INSTDIR\libcurl-*.dll"
  ${OrIf} ${FileExists} "$INSTDIR\sqlite3.dll"
    MessageBox MB_OK|MB_ICONSTOP "$(NOT_ALL_REMOVED)" /SD IDOK
    DetailPrint "$(NOT_ALL_REMOVED)"
    SetErrorLevel 3
    Abort
  ${EndIf}
  Delete "$SMPROGRAMS\Qelvo.lnk"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegKey HKCU "Software\Qelvo"
SectionEnd
