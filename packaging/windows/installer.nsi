; The Windows installer of the toolkit, made on Linux with NSIS (makensis):
;   makensis -DVERSION=0.1 -DSTAGE=<installed tree> -DFILES=<files.nsh>
;            -DICON=<program.ico> -DOUTFILE=<setup.exe> installer.nsi
; (the build's target windows_installer passes these).
;
; Installs for the current user without administrator rights into
; %LOCALAPPDATA%\Programs\Dunmarrow Toolkit: the five programs side by side,
; the readme and the licences; Start menu entries for the map tool and the
; studio; an entry in the user's list of installed apps. The uninstaller
; removes the files it installed and the programs' own working files (see
; RemoveWorkingFiles); the player's maps, seed maps, Quick Name maps and the
; map tool's folder settings stay, and so does a folder while it holds any.
; /S installs and uninstalls silently; /D=folder chooses another folder.

; A 64-bit installer: the programs are 64-bit only (and Wine runs it without
; its 32-bit part).
Target amd64-unicode
!include "MUI2.nsh"

!ifndef VERSION | STAGE | FILES | ICON | OUTFILE
  !error "VERSION, STAGE, FILES, ICON and OUTFILE must be defined (-DNAME=value)"
!endif

!define PRODUCT "Dunmarrow Toolkit"
!define PUBLISHER "Dunmarrow modding toolkit developers"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\DunmarrowToolkit"
!define START_MENU "$SMPROGRAMS\${PRODUCT}"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
SetCompressor /SOLID lzma
ShowInstDetails show
ShowUninstDetails show
VIProductVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} ${VERSION} setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "the ${PUBLISHER}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
; The uninstaller says what it removes besides the programs.
!define MUI_UNCONFIRMPAGE_TEXT_TOP "${PRODUCT} and the programs' own working files will be removed: the map tool's working copy tempnames.ini, the studio's tmptga.sst, tmptga2.sst and tmpsst.tga and the folders its file dialogs remember. Your maps, seed maps, Quick Name maps and folder settings stay."
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Section "Install"
  ; Shortcuts and the apps list belong to the current user only.
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  ; The files of the installed tree, each named once (FILES, written by
  ; cmake/NsisFiles.cmake) so that the uninstaller removes exactly these.
  !define INSTALL_FILES
  !include "${FILES}"
  !undef INSTALL_FILES
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; Started from the menu, the programs work in their own folder.
  CreateDirectory "${START_MENU}"
  !ifdef HAS_SEEDWRIGHT
    CreateShortcut "${START_MENU}\Seedwright.lnk" "$INSTDIR\seedwright.exe" "" "$INSTDIR\seedwright.exe" 0
  !endif
  !ifdef HAS_QUILLMERE
    CreateShortcut "${START_MENU}\Quillmere.lnk" "$INSTDIR\quillmere.exe" "" "$INSTDIR\quillmere.exe" 0
  !endif

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  !ifdef HAS_SEEDWRIGHT
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\seedwright.exe,0"
  !endif
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
SectionEnd

; The files the programs make for themselves in a folder they work in: the
; map tool's working copy and the Name Editor's copy of it
; (tempnames.ini.PID.tmp, or tempnames.ini.tmp), the studio's texture working
; files, and the part files of writes that a stopped run left
; (*.seedwright-part, *.quillmere-part; tempnames.ini.partPID from earlier
; versions).
; Settings files, seed maps, premade maps and Quick Name maps (*.bak) there
; are the player's and stay.
!macro RemoveWorkingFiles FOLDER
  Delete "${FOLDER}\tempnames.ini"
  Delete "${FOLDER}\tempnames.ini.*.tmp"
  Delete "${FOLDER}\tempnames.ini.tmp"
  Delete "${FOLDER}\tempnames.ini.part*"
  Delete "${FOLDER}\*.seedwright-part"
  Delete "${FOLDER}\tmptga.sst"
  Delete "${FOLDER}\tmptga2.sst"
  Delete "${FOLDER}\tmpsst.tga"
  Delete "${FOLDER}\*.quillmere-part"
!macroend

Section "Uninstall"
  SetShellVarContext current
  !define UNINSTALL_FILES
  !include "${FILES}"
  !undef UNINSTALL_FILES
  Delete "$INSTDIR\uninstall.exe"

  ; Where the programs work: their own folder, and the per-user folders the
  ; map tool (%LOCALAPPDATA%\seedwright) and the studio (%APPDATA%\Quillmere,
  ; with quillmere.ini, the folders its dialogs remember) use.
  DetailPrint "Removing the programs' working files; your maps and settings stay."
  !insertmacro RemoveWorkingFiles "$INSTDIR"
  !insertmacro RemoveWorkingFiles "$LOCALAPPDATA\seedwright"
  !insertmacro RemoveWorkingFiles "$APPDATA\Quillmere"
  Delete "$APPDATA\Quillmere\quillmere.ini"
  ; Each folder only when nothing else is left in it: never the player's files.
  RMDir "$APPDATA\Quillmere"
  RMDir "$LOCALAPPDATA\seedwright"
  RMDir "$INSTDIR"

  Delete "${START_MENU}\Seedwright.lnk"
  Delete "${START_MENU}\Quillmere.lnk"
  RMDir "${START_MENU}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
