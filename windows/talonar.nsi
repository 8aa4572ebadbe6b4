; Setup program of the utility for 64-bit Windows, made by makensis from
; the files CPack staged (windows/nsis_setup.cmake gives the defines below
; and files.nsh, the list of those files).
;
; Written here rather than by CPack's NSIS generator: its template makes a
; 32-bit setup program (no Target line to set), which cannot run on these
; build machines, and it brings a PATH editor, a per-user choice and a
; Start menu folder page that this utility does not want.
;
; Defines: VERSION (1.2.3), STAGE (the staged files), FILES (files.nsh),
; ICON (.ico), PUBLISHER, OUTFILE.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true
; Per machine: Program Files, the common Start menu, HKLM.
RequestExecutionLevel admin

!include MUI2.nsh
!include LogicLib.nsh
!include ${FILES}

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Talonar"
!define SHORTCUT "$SMPROGRAMS\Утилита Talonar.lnk"
!define UNINSTALLER "uninstall.exe"

Name "Talonar"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Talonar"
; Where an earlier version went, so that this one replaces it there.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
; A drive's root is taken as any other folder (ChooseOwnFolder): C:\ gives
; C:\Talonar, where otherwise /D=C:\ would silently mean Program Files.
AllowRootDirInstall true
ShowInstDetails show
ShowUninstDetails show

; The setup program's own version resource.
VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=1049 "ProductName" "Talonar"
VIAddVersionKey /LANG=1049 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "FileDescription" "Установка Talonar ${VERSION}"
VIAddVersionKey /LANG=1049 "CompanyName" "${PUBLISHER}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE ChooseOwnFolder
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Russian"

; A program that runs from the folder, or has the DLL loaded, keeps its file
; from being replaced or removed, and from being opened for writing: $0
; becomes the first such file in folder $R9 (files.nsh lists the programs
; and the DLL), or stays as it was.
!macro TalonarCheckFile path
  ${If} $0 == ""
  ${AndIf} ${FileExists} "$R9\${path}"
    ClearErrors
    FileOpen $1 "$R9\${path}" a
    ${If} ${Errors}
      StrCpy $0 "$R9\${path}"
    ${Else}
      FileClose $1
    ${EndIf}
  ${EndIf}
!macroend

; Asks the user to close what holds a file in folder $R9; a silent run, or
; a user who cancels, ends with exit code 2 having changed nothing.
!macro InUseCheck un
Function ${un}StopIfInUse
  ${Do}
    StrCpy $0 ""
    !insertmacro TalonarBinaries
    ${If} $0 == ""
      Return
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
      "Файл $0 занят. Закройте Утилиту Talonar, talonar-cli и программы, использующие talonar_link.dll, и нажмите «Повтор»." \
      /SD IDCANCEL IDRETRY again
    SetErrorLevel 2
    Quit
    again:
  ${Loop}
FunctionEnd
!macroend
!insertmacro InUseCheck ""
!insertmacro InUseCheck "un."

; Takes a trailing backslash off a folder in var ("C:\" becomes "C:"),
; using $9.
!macro TalonarTrimSlash var
  StrCpy $9 ${var} "" -1
  ${If} $9 == "\"
    StrCpy ${var} ${var} -1
  ${EndIf}
!macroend

; $0 becomes 1 when folder $1 (without a trailing backslash) may take the
; files: it is new or empty, or an earlier installation's, whose
; uninstaller is there and whose uninstall entry names it. Someone else's
; uninstall.exe, in a folder the entry does not name, is not enough.
Function IsOwnFolder
  Push $2
  Push $3
  Push $9
  StrCpy $0 0
  ${IfNot} ${FileExists} "$1\*.*"
    ; Nothing there yet, unless it is a file.
    ${IfNot} ${FileExists} "$1"
      StrCpy $0 1
    ${EndIf}
    Goto done
  ${EndIf}
  StrCpy $0 1
  FindFirst $2 $3 "$1\*.*"
  ${DoWhile} $3 != ""
    ${If} $3 != "."
    ${AndIf} $3 != ".."
      StrCpy $0 0
      ${Break}
    ${EndIf}
    FindNext $2 $3
  ${Loop}
  FindClose $2
  ${If} $0 == 1
    Goto done
  ${EndIf}
  ReadRegStr $3 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $3 != ""
  ${AndIf} ${FileExists} "$1\${UNINSTALLER}"
    ; The same folder however it is spelt: case (== ignores it), "..",
    ; a trailing backslash. Given with one, "C:" stays the drive's root.
    !insertmacro TalonarTrimSlash $3
    GetFullPathName $2 "$1\"
    GetFullPathName $3 "$3\"
    !insertmacro TalonarTrimSlash $2
    !insertmacro TalonarTrimSlash $3
    ${If} $2 != ""
    ${AndIf} $2 == $3
      StrCpy $0 1
    ${EndIf}
  ${EndIf}
  done:
  Pop $9
  Pop $3
  Pop $2
FunctionEnd

; The files go only into a folder that holds nothing but this utility's, so
; that installing overwrites, and uninstalling removes, nobody else's: any
; other folder, from the directory page or /D=, gets a Talonar folder
; inside it, again while that one is someone else's.
Function ChooseOwnFolder
  Push $0
  Push $1
  Push $9
  ${Do}
    StrCpy $1 $INSTDIR
    !insertmacro TalonarTrimSlash $1
    Call IsOwnFolder
    ${If} $0 == 1
      ${Break}
    ${EndIf}
    StrCpy $INSTDIR "$1\Talonar"
  ${Loop}
  Pop $9
  Pop $1
  Pop $0
FunctionEnd

Function .onInit
  SetRegView 64
  SetShellVarContext all
  ; /D= or the earlier installation's folder; the directory page checks
  ; again what the user gives it.
  Call ChooseOwnFolder
FunctionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Section
  ; An installed version (older, the same or newer) is removed first by its
  ; own uninstaller, run in place and waited for, so that nothing of it
  ; stays behind; then this one is installed in the same folder.
  ReadRegStr $R0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $R0 != ""
  ${AndIf} ${FileExists} "$R0\${UNINSTALLER}"
    ; Asked here, since that uninstaller runs silently.
    StrCpy $R9 $R0
    Call StopIfInUse
    DetailPrint "Удаление установленной версии из $R0"
    ClearErrors
    ExecWait '"$R0\${UNINSTALLER}" /S _?=$R0' $R1
    ${If} ${Errors}
    ${OrIf} $R1 != 0
      MessageBox MB_OK|MB_ICONSTOP "Не удалось удалить установленную версию из $R0." /SD IDOK
      SetErrorLevel 2
      Quit
    ${EndIf}
    ; Run in place, an uninstaller cannot remove itself.
    Delete "$R0\${UNINSTALLER}"
    RMDir "$R0"
  ${EndIf}
  StrCpy $R9 $INSTDIR
  Call StopIfInUse

  DetailPrint "Папка установки: $INSTDIR"
  !insertmacro TalonarInstallFiles
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
  ; The shortcut's working folder is the output folder.
  SetOutPath "$INSTDIR\bin"
  CreateShortcut "${SHORTCUT}" "$INSTDIR\bin\talonar.exe" "" "$INSTDIR\bin\talonar.exe" 0

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Talonar"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\bin\talonar.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${TALONAR_SIZE_KB}
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section Uninstall
  StrCpy $R9 $INSTDIR
  Call un.StopIfInUse
  Delete "${SHORTCUT}"
  ; Only the files this version installed: the folder itself goes only
  ; when nothing else is left in it.
  !insertmacro TalonarUninstallFiles
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"
  ; Last, so that the entry stays while anything else does.
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
