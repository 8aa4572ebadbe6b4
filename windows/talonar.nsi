; Setup program of the utility for 32- and 64-bit Windows, made by makensis
; from the files CPack staged (windows/nsis_setup.cmake gives the defines
; below and files.nsh, the list of those files). A 32-bit program, so that
; it starts on both: 32-bit Windows gets the 32-bit build; 64-bit Windows
; the 64-bit one and, in x86\bin and x86\lib, the 32-bit DLL and its import
; library, for till programs that are 32-bit (most are).
;
; Written here rather than by CPack's NSIS generator: its template brings a
; PATH editor, a per-user choice and a Start menu folder page that this
; utility does not want.
;
; Defines: VERSION (1.2.3), STAGE (the staged files), FILES (files.nsh),
; ICON (.ico), PUBLISHER, OUTFILE.

Unicode true
Target x86-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true
; Per machine: Program Files, the common Start menu, HKLM.
RequestExecutionLevel admin

!include MUI2.nsh
!include LogicLib.nsh
!include x64.nsh
!include ${FILES}

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Talonar"
!define SHORTCUT "$SMPROGRAMS\Утилита Talonar.lnk"
; The technician's guide (docs/guide-ru.md as one page), and its entry.
!define GUIDE "doc\guide-ru.html"
!define GUIDE_SHORTCUT "$SMPROGRAMS\Руководство техника.lnk"
!define UNINSTALLER "uninstall.exe"

; The installation the uninstall entry names (FindEarlier).
Var EarlierDir
Var EarlierState
; What a failed installation undoes (.onInstFailed, RollBack): Rollback
; says how far it got, 0 once the earlier installation is removed; Created
; is the topmost folder this setup program made for $INSTDIR (or ""); Aside
; is where the earlier installation in $INSTDIR was moved meanwhile (or
; ""); FailText is what went wrong, FailCode the exit code.
Var Rollback
Var Created
Var Aside
Var FailText
Var FailCode
; 1 on 64-bit Windows, else 0 (.onInit): the build it installs.
Var Is64
!define TALONAR_NOT_OURS "Talonar записан в списке установленных программ как установленный в папку $EarlierDir, но $EarlierDir\${UNINSTALLER} не опознан как его программа удаления. Он не запущен и не удалён, папка оставлена как есть."

Name "Talonar"
OutFile "${OUTFILE}"
; Program Files on both (on 32-bit Windows $PROGRAMFILES64 is it); where
; an earlier version went is read in .onInit, from the registry's 64-bit
; view, which InstallDirRegKey does not see.
InstallDir "$PROGRAMFILES64\Talonar"
; A drive's root is taken as any other folder (ChooseOwnFolder): C:\ gives
; C:\Talonar, where otherwise /D=C:\ would silently mean Program Files.
AllowRootDirInstall true
ShowInstDetails show
; A file that cannot be written stops the installation (and .onInstFailed
; puts back what was there) instead of being skipped.
AllowSkipFiles off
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
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE DirectoryLeave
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

; Pops a path and pushes 1 when it is a folder, else 0. A drive's root is
; one even when it is empty, where FindFirstFile ("X:\*.*") finds nothing:
; a root has no "." entry.
Function IsFolder
  Exch $0
  Push $1
  StrCpy $1 $0 1 -1
  ${If} $1 == ":"
    StrCpy $0 "$0\"
  ${EndIf}
  System::Call 'kernel32::GetFileAttributesW(w r0) i .r1'
  StrCpy $0 0
  ${If} $1 <> -1
    IntOp $1 $1 & 0x10
    ${If} $1 <> 0
      StrCpy $0 1
    ${EndIf}
  ${EndIf}
  Pop $1
  Exch $0
FunctionEnd

; Folders are compared by their long names: C:\PROGRA~1\Talonar is
; C:\Program Files\Talonar. $2 becomes folder $1 so named, full and without
; a trailing backslash ("C:" for a drive's root); the part that does not
; exist yet stays as given. $3 becomes the file that stands where a folder
; of that path should be (C:\notes.txt for C:\notes.txt\Talonar), or "".
Function LongName
  Push $4
  Push $5
  Push $6
  Push $7
  Push $8
  Push $9
  StrCpy $3 ""
  ; "C:" alone would be the drive's current folder.
  GetFullPathName $4 "$1\"
  ${If} $4 == ""
    StrCpy $4 $1
  ${EndIf}
  !insertmacro TalonarTrimSlash $4
  ; What does not exist yet, "\a\b", below the part that does.
  StrCpy $5 ""
  ${Do}
    StrCpy $6 $4
    StrCpy $9 $4 1 -1
    ${If} $9 == ":"
      StrCpy $6 "$4\"
    ${EndIf}
    System::Call 'kernel32::GetLongPathNameW(w r6, w .r7, i ${NSIS_MAX_STRLEN}) i .r8'
    ${If} $8 > 0
    ${AndIf} $8 < ${NSIS_MAX_STRLEN}
      !insertmacro TalonarTrimSlash $7
      Push $7
      Call IsFolder
      Pop $9
      ${If} $9 == 0
        StrCpy $3 $7
      ${EndIf}
      StrCpy $2 "$7$5"
      ${Break}
    ${EndIf}
    ; Up to the parent: the last backslash.
    StrLen $8 $4
    ${Do}
      IntOp $8 $8 - 1
      ${If} $8 < 0
        ${Break}
      ${EndIf}
      StrCpy $9 $4 1 $8
    ${LoopUntil} $9 == "\"
    ${If} $8 <= 0
      ; Nothing of it exists, not even the drive.
      StrCpy $2 "$4$5"
      ${Break}
    ${EndIf}
    StrCpy $9 $4 "" $8
    StrCpy $5 "$9$5"
    StrCpy $4 $4 $8
  ${Loop}
  Pop $9
  Pop $8
  Pop $7
  Pop $6
  Pop $5
  Pop $4
FunctionEnd

; $5, $6, $7 become ProductName, CompanyName and FileVersion of the version
; information of program $4, or "" where it has none.
Function VersionStrings
  Push $0
  Push $1
  Push $2
  Push $3
  Push $8
  Push $9
  StrCpy $5 ""
  StrCpy $6 ""
  StrCpy $7 ""
  System::Call 'version::GetFileVersionInfoSizeW(w r4, p 0) i .r0'
  ${If} $0 > 0
    System::Alloc $0
    Pop $1
    System::Call 'version::GetFileVersionInfoW(w r4, i 0, i r0, p r1) i .r2'
    ; Its first language's strings.
    ${If} $2 <> 0
      System::Call 'version::VerQueryValueW(p r1, w "\VarFileInfo\Translation", *p .r2, *i .r3) i .r8'
    ${EndIf}
    ${If} $2 <> 0
    ${AndIf} $8 <> 0
    ${AndIf} $3 >= 4
      System::Call '*$2(&i2 .r8, &i2 .r9)'
      IntOp $8 $8 & 0xFFFF
      IntOp $9 $9 & 0xFFFF
      IntFmt $8 "%04x" $8
      IntFmt $9 "%04x" $9
      StrCpy $3 "\StringFileInfo\$8$9\"
      System::Call 'version::VerQueryValueW(p r1, w "$3ProductName", *p .r2, *i .r8) i .r9'
      ${If} $9 <> 0
        System::Call 'kernel32::lstrcpynW(w .r5, p r2, i ${NSIS_MAX_STRLEN})'
      ${EndIf}
      System::Call 'version::VerQueryValueW(p r1, w "$3CompanyName", *p .r2, *i .r8) i .r9'
      ${If} $9 <> 0
        System::Call 'kernel32::lstrcpynW(w .r6, p r2, i ${NSIS_MAX_STRLEN})'
      ${EndIf}
      System::Call 'version::VerQueryValueW(p r1, w "$3FileVersion", *p .r2, *i .r8) i .r9'
      ${If} $9 <> 0
        System::Call 'kernel32::lstrcpynW(w .r7, p r2, i ${NSIS_MAX_STRLEN})'
      ${EndIf}
    ${EndIf}
    System::Free $1
  ${EndIf}
  Pop $9
  Pop $8
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; The installation the uninstall entry names: $EarlierDir its folder (long
; name), $EarlierState "" (no entry), "gone" (no uninstaller there), "own"
; or "foreign". Own means provably this utility's: the entry holds what
; this setup program writes there, and the uninstaller carries the version
; information every setup program of this utility has given it, with the
; entry's publisher and version (so earlier versions are known too). Only
; an own uninstaller is run: ours removes only the files it installed, by
; name; anyone else's could remove anything.
Function FindEarlier
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  Push $6
  Push $7
  Push $8
  Push $9
  StrCpy $EarlierDir ""
  StrCpy $EarlierState ""
  ReadRegStr $8 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $8 != ""
    StrCpy $1 $8
    !insertmacro TalonarTrimSlash $1
    Call LongName
    StrCpy $EarlierDir $2
    StrCpy $EarlierState gone
    ${If} ${FileExists} "$EarlierDir\${UNINSTALLER}"
      StrCpy $EarlierState foreign
      ReadRegStr $1 HKLM "${UNINSTALL_KEY}" "DisplayName"
      ReadRegStr $2 HKLM "${UNINSTALL_KEY}" "UninstallString"
      ReadRegStr $3 HKLM "${UNINSTALL_KEY}" "Publisher"
      ReadRegStr $9 HKLM "${UNINSTALL_KEY}" "DisplayVersion"
      StrCpy $4 "$EarlierDir\${UNINSTALLER}"
      Call VersionStrings
      ${If} $1 == "Talonar"
      ${AndIf} $2 == '"$8\${UNINSTALLER}"'
      ${AndIf} $5 == "Talonar"
      ${AndIf} $3 != ""
      ${AndIf} $6 == $3
      ${AndIf} $9 != ""
      ${AndIf} $7 == $9
        StrCpy $EarlierState own
      ${EndIf}
    ${EndIf}
  ${EndIf}
  Pop $9
  Pop $8
  Pop $7
  Pop $6
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
FunctionEnd

; $0 becomes 1 when folder $1 (a long name, without a trailing backslash)
; may take the files: it is new or empty, or that of an earlier
; installation that is provably this utility's.
Function IsOwnFolder
  Push $2
  Push $3
  StrCpy $0 0
  ; A drive's root, even an empty one, gets a Talonar folder: the files
  ; would be the drive's, and "X:" alone names no folder.
  StrCpy $2 $1 1 -1
  ${If} $2 == ":"
    Goto done
  ${EndIf}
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
  ${If} $EarlierState == own
  ${AndIf} $1 == $EarlierDir
    StrCpy $0 1
  ${EndIf}
  done:
  Pop $3
  Pop $2
FunctionEnd

; The files go only into a folder that holds nothing but this utility's, so
; that installing overwrites, and uninstalling removes, nobody else's: any
; other folder, from the directory page or /D=, gets a Talonar folder
; inside it, again while that one is someone else's. $INSTDIR becomes the
; long name. $0 becomes the file that stands where the folder should be
; (then $INSTDIR stays as it was), or "".
Function ChooseOwnFolder
  Push $1
  Push $2
  Push $3
  Push $9
  StrCpy $1 $INSTDIR
  !insertmacro TalonarTrimSlash $1
  Call LongName
  StrCpy $0 $3
  ${If} $0 == ""
    StrCpy $1 $2
    Push $0
    ${Do}
      Call IsOwnFolder
      ${If} $0 == 1
        ${Break}
      ${EndIf}
      StrCpy $1 "$1\Talonar"
    ${Loop}
    Pop $0
    StrCpy $INSTDIR $1
  ${EndIf}
  Pop $9
  Pop $3
  Pop $2
  Pop $1
FunctionEnd

; $0 becomes what to say of folder $INSTDIR, which file $0 stands in the
; way of.
Function NotAFolderText
  Push $1
  Push $2
  Push $3
  Push $9
  StrCpy $1 $INSTDIR
  !insertmacro TalonarTrimSlash $1
  Call LongName
  ${If} $2 == $0
    StrCpy $0 "«$INSTDIR» — это файл, а не папка: установить в него Talonar нельзя. Укажите папку."
  ${Else}
    StrCpy $0 "Папку «$INSTDIR» создать нельзя: «$0» — это файл, а не папка. Укажите другую папку."
  ${EndIf}
  Pop $9
  Pop $3
  Pop $2
  Pop $1
FunctionEnd

; Stops, having changed nothing, when an installation this setup program
; cannot prove its own is where this one was to go: replacing its files
; would leave two programs in one folder. Elsewhere (/D=) it may go.
Function StopIfNotOurs
  MessageBox MB_OK|MB_ICONSTOP "${TALONAR_NOT_OURS} Ничего не изменено.$\r$\n$\r$\nУстановить Talonar можно в другую папку: $EXEFILE /D=<папка>." /SD IDOK
  SetErrorLevel 4
  Quit
FunctionEnd

; The directory page's folder.
Function DirectoryLeave
  Push $0
  Call ChooseOwnFolder
  ${If} $0 != ""
    Call NotAFolderText
    MessageBox MB_OK|MB_ICONSTOP $0
    Pop $0
    Abort
  ${EndIf}
  Pop $0
FunctionEnd

; The registry as the system's own programs see it: this program is 32-bit.
!macro TalonarRegView
  StrCpy $Is64 0
  ${If} ${RunningX64}
    StrCpy $Is64 1
    SetRegView 64
  ${EndIf}
!macroend

Function .onInit
  !insertmacro TalonarRegView
  SetShellVarContext all
  Call FindEarlier
  ; A /D= through a file is refused before anything is done. NSIS itself
  ; drops such a /D= for the earlier installation's folder or the default
  ; one, so it is read from the command line: NSIS cut $CMDLINE where it
  ; found " /D=", and the rest is the folder.
  System::Call 'kernel32::GetCommandLineW() w .r0'
  StrLen $1 $CMDLINE
  StrCpy $2 $0 4 $1
  ${If} $2 S== " /D="
    IntOp $1 $1 + 4
    StrCpy $1 $0 "" $1
    StrCpy $4 $1
    !insertmacro TalonarTrimSlash $1
    Call LongName
    ${If} $3 != ""
      StrCpy $INSTDIR $4
      StrCpy $0 $3
      Call NotAFolderText
      MessageBox MB_OK|MB_ICONSTOP "$0 Ничего не изменено." /SD IDOK
      SetErrorLevel 3
      Quit
    ${EndIf}
  ${Else}
    ; Where an earlier version went, so that this one replaces it there.
    ReadRegStr $1 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $1 != ""
      StrCpy $INSTDIR $1
    ${EndIf}
  ${EndIf}
  ; /D= or the earlier installation's folder; the directory page checks
  ; again what the user gives it.
  StrCpy $1 $INSTDIR
  !insertmacro TalonarTrimSlash $1
  Call LongName
  ${If} $EarlierState == foreign
  ${AndIf} $2 == $EarlierDir
    Call StopIfNotOurs
  ${EndIf}
  Call ChooseOwnFolder
FunctionEnd

Function un.onInit
  !insertmacro TalonarRegView
  SetShellVarContext all
FunctionEnd

; Takes the last part off folder var ("C:\a\b" becomes "C:\a", "C:\a"
; becomes "C:", one without a backslash ""), using $8 and $9.
!macro TalonarParent var
  StrLen $8 ${var}
  ${Do}
    IntOp $8 $8 - 1
    ${If} $8 < 0
      ${Break}
    ${EndIf}
    StrCpy $9 ${var} 1 $8
  ${LoopUntil} $9 == "\"
  ${If} $8 > 0
    StrCpy ${var} ${var} $8
  ${Else}
    StrCpy ${var} ""
  ${EndIf}
!macroend

; Moves what is in folder $R5 into folder $R6 where nothing there has its
; name, and so on into the subfolders both have; the rest stays in $R5.
Function MoveLeftovers
  Push $0
  Push $1
  FindFirst $0 $1 "$R5\*.*"
  ${DoWhile} $1 != ""
    ${If} $1 != "."
    ${AndIf} $1 != ".."
      ${IfNot} ${FileExists} "$R6\$1"
        Rename "$R5\$1" "$R6\$1"
      ${ElseIf} ${FileExists} "$R5\$1\*.*"
        ${If} ${FileExists} "$R6\$1\*.*"
          Push $R5
          Push $R6
          StrCpy $R5 "$R5\$1"
          StrCpy $R6 "$R6\$1"
          Call MoveLeftovers
          RMDir $R5
          Pop $R6
          Pop $R5
        ${EndIf}
      ${EndIf}
    ${EndIf}
    FindNext $0 $1
  ${Loop}
  FindClose $0
  Pop $1
  Pop $0
FunctionEnd

; Undoes a failed installation as far as $Rollback says: 2 removes the
; files it wrote into $INSTDIR (which then held nothing else) and puts the
; earlier installation back from $Aside; 1 and 2 remove the folders it
; made. $FailText gets what became of the earlier installation.
Function RollBack
  Push $0
  Push $8
  Push $9
  ; A process's current folder cannot be removed.
  SetOutPath $TEMP
  ${If} $Rollback == 2
    !insertmacro TalonarUninstallFiles
    Delete "$INSTDIR\${UNINSTALLER}"
  ${EndIf}
  ${If} $Created != ""
    StrCpy $0 $INSTDIR
    ${Do}
      RMDir $0
      ${If} $0 == $Created
        ${Break}
      ${EndIf}
      !insertmacro TalonarParent $0
    ${LoopUntil} $0 == ""
  ${EndIf}
  ClearErrors
  ${If} $Aside != ""
    Rename $Aside $INSTDIR
  ${EndIf}
  ${If} ${Errors}
    StrCpy $FailText "$FailText Установленная версия Talonar осталась в папке $Aside: переименуйте её обратно в $INSTDIR."
  ${ElseIf} $EarlierState == own
    StrCpy $FailText "$FailText Установленная версия Talonar в папке $EarlierDir оставлена как была."
  ${Else}
    StrCpy $FailText "$FailText Ничего не установлено."
  ${EndIf}
  Pop $9
  Pop $8
  Pop $0
FunctionEnd

; A failed installation (Abort in the section, or a file NSIS could not
; write) leaves the earlier installation as it was, and no entry or
; shortcut for this one.
Function .onInstFailed
  ${If} $FailText == ""
    StrCpy $FailText "Установка Talonar в папку $INSTDIR не удалась."
  ${EndIf}
  ${If} $Rollback <> 0
    Call RollBack
  ${EndIf}
  DetailPrint $FailText
  MessageBox MB_OK|MB_ICONSTOP $FailText /SD IDOK
  SetErrorLevel $FailCode
FunctionEnd

Section
  ; An installed version (older, the same or newer) is removed by its own
  ; uninstaller, run in place and waited for, so that nothing of it stays
  ; behind, but only once this one is in place: until then a failure puts
  ; it back as it was (.onInstFailed), so that the till is never left
  ; without a working utility. Looked at again: the pages may have been
  ; open a while.
  StrCpy $FailCode 5
  StrCpy $Rollback 0
  StrCpy $Created ""
  StrCpy $Aside ""
  Call FindEarlier
  ${If} $EarlierState == own
    ; Asked here, since that uninstaller runs silently.
    StrCpy $R9 $EarlierDir
    Call StopIfInUse
  ${ElseIf} $EarlierState == foreign
    ${If} $INSTDIR == $EarlierDir
      Call StopIfNotOurs
    ${EndIf}
    DetailPrint "${TALONAR_NOT_OURS}"
  ${EndIf}
  StrCpy $R9 $INSTDIR
  Call StopIfInUse

  ; The folder can be made and written, and the uninstall entry too,
  ; before anything is changed. $Created: the topmost folder not there yet.
  DetailPrint "Папка установки: $INSTDIR"
  StrCpy $0 $INSTDIR
  ${Do}
    Push $0
    Call IsFolder
    Pop $1
    ${If} $1 == 1
      ${Break}
    ${EndIf}
    StrCpy $Created $0
    !insertmacro TalonarParent $0
  ${LoopUntil} $0 == ""
  StrCpy $Rollback 1
  StrCpy $FailText "В папку $INSTDIR записать нельзя: диск только для чтения, нет места или нет доступа."
  ClearErrors
  CreateDirectory $INSTDIR
  FileOpen $0 "$INSTDIR\talonar-setup.probe" w
  ${IfNot} ${Errors}
    FileWrite $0 "Talonar"
    FileClose $0
  ${EndIf}
  Delete "$INSTDIR\talonar-setup.probe"
  ${If} ${Errors}
  ${OrIf} ${FileExists} "$INSTDIR\talonar-setup.probe"
    Abort $FailText
  ${EndIf}
  ; A key made here for the probe goes again; an existing one keeps its
  ; values.
  ClearErrors
  EnumRegValue $1 HKLM "${UNINSTALL_KEY}" 0
  ClearErrors
  WriteRegStr HKLM "${UNINSTALL_KEY}" "TalonarSetupProbe" "1"
  DeleteRegValue HKLM "${UNINSTALL_KEY}" "TalonarSetupProbe"
  ${If} ${Errors}
    StrCpy $FailText "Записать Talonar в список установленных программ (HKLM\${UNINSTALL_KEY}) нельзя: нет доступа."
    Abort $FailText
  ${EndIf}
  ${If} $1 == ""
    DeleteRegKey /ifempty HKLM "${UNINSTALL_KEY}"
  ${EndIf}

  ; The earlier installation in this same folder is moved aside whole, to
  ; be put back on failure; its uninstaller runs there later.
  ${If} $EarlierState == own
  ${AndIf} $EarlierDir == $INSTDIR
    StrCpy $1 "$INSTDIR.old"
    StrCpy $2 1
    ${While} ${FileExists} $1
      IntOp $2 $2 + 1
      StrCpy $1 "$INSTDIR.old$2"
    ${EndWhile}
    DetailPrint "Установленная версия перенесена в $1"
    ClearErrors
    Rename $INSTDIR $1
    ${If} ${Errors}
      StrCpy $FailText "Установленную версию в папке $INSTDIR не удалось переименовать в $1: открыт ли в ней файл?"
      Abort $FailText
    ${EndIf}
    StrCpy $Aside $1
    StrCpy $Created $INSTDIR
  ${EndIf}

  StrCpy $Rollback 2
  StrCpy $FailText "Файлы Talonar записать в папку $INSTDIR не удалось: нет места на диске или нет доступа."
  ClearErrors
  ${If} $Is64 == 1
    !insertmacro TalonarInstallFiles64
  ${Else}
    !insertmacro TalonarInstallFiles32
  ${EndIf}
  ${If} ${Errors}
    Abort $FailText
  ${EndIf}
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
  ${If} ${Errors}
  ${OrIfNot} ${FileExists} "$INSTDIR\${UNINSTALLER}"
    StrCpy $FailText "Программу удаления $INSTDIR\${UNINSTALLER} записать не удалось: нет места на диске или нет доступа."
    Abort $FailText
  ${EndIf}

  ${If} $EarlierState == own
    StrCpy $R0 $EarlierDir
    ${If} $Aside != ""
      StrCpy $R0 $Aside
    ${EndIf}
    DetailPrint "Удаление установленной версии из $R0"
    ClearErrors
    ExecWait '"$R0\${UNINSTALLER}" /S _?=$R0' $R1
    ${If} ${Errors}
    ${OrIf} $R1 != 0
      ; It stops before removing anything when a file is in use.
      StrCpy $FailText "Не удалось удалить установленную версию из $R0."
      StrCpy $FailCode 2
      Abort $FailText
    ${EndIf}
    StrCpy $Rollback 0
    ; Run in place, an uninstaller cannot remove itself.
    Delete "$R0\${UNINSTALLER}"
    ; What it left, files of someone else's, comes back to the folder.
    ${If} $Aside != ""
      StrCpy $R5 $Aside
      StrCpy $R6 $INSTDIR
      Call MoveLeftovers
    ${EndIf}
    RMDir "$R0"
    ${If} ${FileExists} "$R0\*.*"
      DetailPrint "В $R0 оставлено то, что не удалось вернуть в $INSTDIR."
    ${EndIf}
  ${EndIf}
  StrCpy $Rollback 0

  ; The files are in place and the earlier installation gone: what fails
  ; now is told, and the installed utility stays.
  StrCpy $R3 ""
  ; The shortcut's working folder is the output folder.
  SetOutPath "$INSTDIR\bin"
  ClearErrors
  CreateShortcut "${SHORTCUT}" "$INSTDIR\bin\talonar.exe" "" "$INSTDIR\bin\talonar.exe" 0
  ${If} ${Errors}
    StrCpy $R3 "ярлык ${SHORTCUT} не создан. "
  ${EndIf}
  ClearErrors
  CreateShortcut "${GUIDE_SHORTCUT}" "$INSTDIR\${GUIDE}"
  ${If} ${Errors}
    StrCpy $R3 "$R3ярлык ${GUIDE_SHORTCUT} не создан. "
  ${EndIf}
  ClearErrors
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Talonar"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\bin\talonar.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  ${If} $Is64 == 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${TALONAR_SIZE_KB_64}
  ${Else}
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${TALONAR_SIZE_KB_32}
  ${EndIf}
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${If} ${Errors}
    StrCpy $R3 "$R3запись в списке установленных программ не сделана. "
  ${EndIf}
  ${If} $R3 != ""
    DetailPrint "$R3"
    MessageBox MB_OK|MB_ICONEXCLAMATION "Talonar ${VERSION} установлен в папку $INSTDIR, но $R3" /SD IDOK
    SetErrorLevel 5
  ${EndIf}
SectionEnd

Section Uninstall
  StrCpy $R9 $INSTDIR
  Call un.StopIfInUse
  Delete "${SHORTCUT}"
  Delete "${GUIDE_SHORTCUT}"
  ; Only the files this version installed: the folder itself goes only
  ; when nothing else is left in it.
  !insertmacro TalonarUninstallFiles
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"
  ; Last, so that the entry stays while anything else does.
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
