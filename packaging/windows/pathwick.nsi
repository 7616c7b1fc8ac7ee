; The per-user installer of pathwick for Windows. scripts/build_windows.sh
; builds it from the stripped program folder:
;   makensis -DVERSION=0.1.0 -DBUNDLE=DIR -DFILE_LIST=NSH -DOUTFILE=SETUP.exe pathwick.nsi
; DIR holds pathwick.exe, its DLLs and plugins; NSH deletes exactly those
; files and folders again (the uninstaller never removes a whole folder: the
; user may have chosen one that holds other things).
;
; Silent: SETUP.exe /S [/AUTOSTART] [/D=FOLDER]; uninstall.exe /S.
Unicode true
Target amd64-unicode
RequestExecutionLevel user
ManifestDPIAware true
SetCompressor /SOLID lzma

!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh
!include Sections.nsh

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

; Ends every running pathwick of this user as its "Exit" does, then waits
; until its program file is free to be replaced or removed. A copy that
; will not end (a note being typed in it is open; it says so itself) is
; asked about: try again once the note is saved, or stop here.
!macro END_RUNNING_COPY prefix
Function ${prefix}EndRunningCopy
  ${IfNot} ${FileExists} "$INSTDIR\pathwick.exe"
    Return
  ${EndIf}
  ${Do}
    ClearErrors
    ExecWait '"$INSTDIR\pathwick.exe" --quit' $0
    ${If} ${Errors}
    ${OrIf} $0 == 0
      ${Break}
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
      "pathwick is still running: a note being typed in it is open, or it does not answer.$\n$\nSave or cancel the note in pathwick, then choose Retry." \
      /SD IDCANCEL IDRETRY retry_quit
    Abort
    retry_quit:
  ${Loop}
  StrCpy $1 0
  ${Do}
    ClearErrors
    FileOpen $2 "$INSTDIR\pathwick.exe" a
    ${IfNot} ${Errors}
      FileClose $2
      ${Break}
    ${EndIf}
    Sleep 200
    IntOp $1 $1 + 1
  ${LoopUntil} $1 >= 50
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
  File /r "${BUNDLE}\*"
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

; Installing again without autostart turns it off.
Section "-autostart off"
  ${IfNot} ${SectionIsSelected} ${SecAutostart}
    Delete "$SMSTARTUP\pathwick.lnk"
  ${EndIf}
SectionEnd

; Autostart is chosen by /AUTOSTART; without it, a page of the installer
; offers it, ticked when it is on already.
Function .onInit
  SetShellVarContext current
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/AUTOSTART" $1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecAutostart}
  ${ElseIfNot} ${Silent}
  ${AndIf} ${FileExists} "$SMSTARTUP\pathwick.lnk"
    !insertmacro SelectSection ${SecAutostart}
  ${EndIf}
FunctionEnd

Function un.onInit
  SetShellVarContext current
FunctionEnd

; The notes and the settings stay: they are in the data folder, which the
; uninstaller leaves alone.
Section "Uninstall"
  Call un.EndRunningCopy
  Delete "$SMPROGRAMS\pathwick.lnk"
  Delete "$SMSTARTUP\pathwick.lnk"
  DeleteRegKey HKCU "Software\Classes\*\shell\${NOTE_VERB}"
  DeleteRegKey HKCU "Software\Classes\Directory\shell\${NOTE_VERB}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  !include "${FILE_LIST}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
SectionEnd
