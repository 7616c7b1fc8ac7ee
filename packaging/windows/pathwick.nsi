; The per-user installer of pathwick for Windows. scripts/build_windows.sh
; builds it from the stripped program folder:
;   makensis -DVERSION=0.1.0 -DBUNDLE=DIR -DFILE_LIST=NSH -DOUTFILE=SETUP.exe pathwick.nsi
; DIR holds pathwick.exe, its DLLs and plugins; NSH deletes exactly those
; files and folders again (the uninstaller never removes a whole folder: the
; user may have chosen one that holds other things).
;
; Silent: SETUP.exe /S [/AUTOSTART | /NOAUTOSTART] [/D=FOLDER]; uninstall.exe /S.
; Either exits 2, having changed nothing, when pathwick runs and cannot be
; ended.
Unicode true
Target amd64-unicode
RequestExecutionLevel user
ManifestDPIAware true
SetCompressor /SOLID lzma

!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh
!include Sections.nsh
!include WordFunc.nsh

!define PUBLISHER "Tessilune"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\pathwick"
; Explorer's "Add pathwick Note", for files (*) and folders (Directory).
!define NOTE_VERB "pathwick.note"
; The data folder: the database is there, and the settings file goes to the
; working folder, so the shortcuts start pathwick in it (the program folder
; need not be writable).
!define DATA_DIR "$LOCALAPPDATA\${PUBLISHER}\pathwick"

Name "pathwick"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\pathwick"
BrandingText "pathwick ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "pathwick"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "FileDescription" "pathwick ${VERSION} setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "Copyright 2026 the pathwick developers, MIT License"

!define MUI_ICON "${BUNDLE}\pathwick_icon.ico"
!define MUI_UNICON "${BUNDLE}\pathwick_icon.ico"
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Start pathwick now"
!define MUI_FINISHPAGE_RUN_FUNCTION StartPathwick
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Ends every running pathwick of this user as its "Exit" does: `--quit`
; reaches each copy, the first and any started while another ran, and names
; each one it cannot end and why (a note being typed in it is open; it does
; not answer; it runs from this folder but listens for nobody). The reason
; is asked about: try again, or stop here, with nothing changed. Then the
; program file must be free to be replaced or removed. $RestartCopy is 1
; when a copy of this folder's program ran, to start it again after an update.
Var RestartCopy
!macro END_RUNNING_COPY prefix
Function ${prefix}EndRunningCopy
  ${IfNot} ${FileExists} "$INSTDIR\pathwick.exe"
    Return
  ${EndIf}
  ClearErrors
  FileOpen $2 "$INSTDIR\pathwick.exe" a
  ${If} ${Errors}
    StrCpy $RestartCopy 1
  ${Else}
    FileClose $2
  ${EndIf}
  ${Do}
    ; Standard output and error come to the installer: no box of the program's own.
    nsExec::ExecToStack '"$INSTDIR\pathwick.exe" --quit'
    Pop $0
    Pop $1
    ${If} $0 == 0
      Call ${prefix}WaitUntilProgramIsFree
      Pop $1
      ${If} $1 == ""
        Return
      ${EndIf}
    ${ElseIf} $0 == "error"
      StrCpy $1 "$INSTDIR\pathwick.exe could not be run to end pathwick."
    ${EndIf}
    ; The box's title names the program already.
    ${WordReplace} "$1" "pathwick: " "" "+" $1
    DetailPrint $1
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
      "pathwick is still running, and cannot be updated or removed while it runs:$\n$\n$1$\nSave or cancel what is being typed in pathwick, or end pathwick, then choose Retry." \
      /SD IDCANCEL IDRETRY retry_quit
    SetErrorLevel 2
    Abort "pathwick is still running: nothing was changed."
    retry_quit:
  ${Loop}
FunctionEnd

; Pushes "" once the program file can be written (its process has ended),
; else the line saying that it is still in use.
Function ${prefix}WaitUntilProgramIsFree
  StrCpy $1 0
  ${Do}
    ClearErrors
    FileOpen $2 "$INSTDIR\pathwick.exe" a
    ${IfNot} ${Errors}
      FileClose $2
      Push ""
      Return
    ${EndIf}
    Sleep 200
    IntOp $1 $1 + 1
  ${LoopUntil} $1 >= 50
  Push "$INSTDIR\pathwick.exe is still in use by a program that did not end."
FunctionEnd
!macroend
!insertmacro END_RUNNING_COPY ""
!insertmacro END_RUNNING_COPY "un."

Function StartPathwick
  SetOutPath "${DATA_DIR}"
  Exec '"$INSTDIR\pathwick.exe" --show'
FunctionEnd

!macro ADD_NOTE_ENTRY class
  WriteRegStr HKCU "Software\Classes\${class}\shell\${NOTE_VERB}" "" "Add pathwick Note"
  WriteRegStr HKCU "Software\Classes\${class}\shell\${NOTE_VERB}" "Icon" '"$INSTDIR\pathwick.exe",0'
  WriteRegStr HKCU "Software\Classes\${class}\shell\${NOTE_VERB}\command" "" \
    '"$INSTDIR\pathwick.exe" --note "%1"'
!macroend

Section "pathwick" SecProgram
  SectionIn RO
  Call EndRunningCopy
  SetOutPath "$INSTDIR"
  ClearErrors
  File /r "${BUNDLE}\*"
  ; A file that could not be written (in use by another program; when
  ; silent, or when the user chose Ignore): the update has not happened.
  ${If} ${Errors}
    MessageBox MB_OK|MB_ICONSTOP \
      "pathwick could not be updated: a file in $INSTDIR could not be replaced (a program still uses it). End that program and run the installer again." \
      /SD IDOK
    SetErrorLevel 2
    Abort "pathwick could not be updated."
  ${EndIf}
  ; Shipped by earlier versions, used by none.
  Delete "$INSTDIR\Qt6DBus.dll"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateDirectory "${DATA_DIR}"
  ; A shortcut's "Start in" is the folder SetOutPath named last.
  SetOutPath "${DATA_DIR}"
  CreateShortCut "$SMPROGRAMS\pathwick.lnk" "$INSTDIR\pathwick.exe" "--show" \
    "$INSTDIR\pathwick.exe" 0 SW_SHOWNORMAL "" "Notes about files and folders"

  !insertmacro ADD_NOTE_ENTRY "*"
  !insertmacro ADD_NOTE_ENTRY "Directory"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "pathwick"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\pathwick.exe",0'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; A Run value cannot name a working folder; a shortcut in Startup can.
Section /o "Start pathwick when I log in" SecAutostart
  SetOutPath "${DATA_DIR}"
  CreateShortCut "$SMSTARTUP\pathwick.lnk" "$INSTDIR\pathwick.exe" "" "$INSTDIR\pathwick.exe" 0
SectionEnd

; Unticked on the page, or /NOAUTOSTART, turns it off.
Section "-autostart off"
  ${IfNot} ${SectionIsSelected} ${SecAutostart}
    Delete "$SMSTARTUP\pathwick.lnk"
  ${EndIf}
SectionEnd

; A copy that the update ended starts again as autostart starts it, with
; its tray icon.
Section "-start again"
  ${If} $RestartCopy == 1
    SetOutPath "${DATA_DIR}"
    Exec '"$INSTDIR\pathwick.exe"'
  ${EndIf}
SectionEnd

; Autostart is turned on by /AUTOSTART and off by /NOAUTOSTART; without
; either it stays as the user chose it before (a page of the installer
; offers it, ticked when it is on already).
Function .onInit
  SetShellVarContext current
  StrCpy $RestartCopy 0
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/NOAUTOSTART" $1
  ${IfNot} ${Errors}
    Return
  ${EndIf}
  ClearErrors
  ${GetOptions} $0 "/AUTOSTART" $1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecAutostart}
  ${ElseIf} ${FileExists} "$SMSTARTUP\pathwick.lnk"
    !insertmacro SelectSection ${SecAutostart}
  ${EndIf}
FunctionEnd

Function un.onInit
  SetShellVarContext current
FunctionEnd

; The notes and the settings stay: they are in the data folder, which the
; uninstaller leaves alone.
; Nothing is taken away before every copy has ended; the entry in "Apps &
; features" goes only once the program has.
Section "Uninstall"
  Call un.EndRunningCopy
  !include "${FILE_LIST}"
  ${If} ${FileExists} "$INSTDIR\pathwick.exe"
    MessageBox MB_OK|MB_ICONSTOP \
      "pathwick could not be removed: $INSTDIR\pathwick.exe is in use by a program that did not end." \
      /SD IDOK
    SetErrorLevel 2
    Abort "pathwick could not be removed."
  ${EndIf}
  Delete "$SMPROGRAMS\pathwick.lnk"
  Delete "$SMSTARTUP\pathwick.lnk"
  DeleteRegKey HKCU "Software\Classes\*\shell\${NOTE_VERB}"
  DeleteRegKey HKCU "Software\Classes\Directory\shell\${NOTE_VERB}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
SectionEnd
