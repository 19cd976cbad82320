; The Windows installer: velorin.exe, its music font and the font's licence in
; one folder under Program Files, a Start-menu shortcut, and an uninstaller.
; scripts/build-windows.sh builds it:
;   makensis -DVERSION=1.0.0 -DSOURCE=<folder of velorin.exe, MAESTRO_.TTF, OFL.txt>
;            -DICON=<velorin.ico> -DOUTFILE=<setup.exe> velorin.nsi
; /S installs and uninstalls silently; /D=<folder> chooses another folder.
; A 64-bit installer for the 64-bit program: it sees the real Program Files
; and registry, and runs where only 64-bit Windows programs do (Wine without
; its 32-bit half, for one).
Target amd64-unicode
!include "MUI2.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Velorin"

Name "Velorin"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Velorin"
InstallDirRegKey HKLM "Software\Velorin" "InstallDir"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "Velorin"
VIAddVersionKey /LANG=1033 "FileDescription" "Velorin installer"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "The Velorin authors"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Section "Velorin"
  SetOutPath "$INSTDIR"
  File "${SOURCE}\velorin.exe"
  File "${SOURCE}\MAESTRO_.TTF"
  File "${SOURCE}\OFL.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The program keeps Velorin.ini in the folder it runs in, and a user may not
  ; write under Program Files: the shortcut starts it in a folder of the
  ; user's own. It loads its font by bare file name, which Windows looks for
  ; in that working folder, so the font goes there too. Folder and shortcut
  ; belong to the user who installs (an all-users shortcut would point every
  ; user at that one user's folder).
  SetShellVarContext current
  SetOutPath "$APPDATA\Velorin"
  File "${SOURCE}\MAESTRO_.TTF"
  File "${SOURCE}\OFL.txt"
  CreateShortcut "$SMPROGRAMS\Velorin.lnk" "$INSTDIR\velorin.exe" "" "$INSTDIR\velorin.exe" 0 \
    SW_SHOWNORMAL "" "Virtual piano and music-theory aid"

  WriteRegStr HKLM "Software\Velorin" "InstallDir" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Velorin"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "The Velorin authors"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\velorin.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  Delete "$INSTDIR\velorin.exe"
  Delete "$INSTDIR\MAESTRO_.TTF"
  Delete "$INSTDIR\OFL.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"

  SetShellVarContext current
  Delete "$SMPROGRAMS\Velorin.lnk"
  ; The settings stay, as after any uninstaller; the folder goes if that
  ; leaves it empty.
  Delete "$APPDATA\Velorin\MAESTRO_.TTF"
  Delete "$APPDATA\Velorin\OFL.txt"
  RMDir "$APPDATA\Velorin"

  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKLM "Software\Velorin"
SectionEnd
