; Blanq's installer for Windows: installs for the current user only, without administrator rights, into
; %LOCALAPPDATA%\Programs\Blanq, with an entry in the start menu and an uninstaller that Windows lists under its
; installed programs. The uninstaller has the program remove its Explorer entry ("blanq.exe unregister") before it
; removes the program's files.
;
; scripts/package-windows compiles it with makensis, giving:
;   VERSION      the program's version, four numbers
;   STAGE        the folder whose files are installed
;   INSTALL      an include file that installs STAGE's files (File and SetOutPath lines)
;   UNINSTALL    an include file that deletes exactly those files and their folders again
;   SIZE_KB      the installed size in KiB, for the list of installed programs
;   OUTFILE      the installer to write
;   PICTURE      the picture of the first and last pages (164 x 314 pixels, a BMP), drawn from the program's icon

Unicode true
; The program is 64-bit only, so is its installer; it then also sees the registry as the program does.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!include "MUI2.nsh"
!include "LogicLib.nsh"

; The program takes itself for installed when an uninstall entry begins with its maker's and its own name, so the
; entry names the maker so throughout.
!define MAKER "VO Zoreroriz"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${MAKER} Blanq"
!define PRODUCT_PATHS_KEY "Software\VO Zoreroriz"
!define SETTINGS_KEY "Software\VO Zoreroriz\Blanq"
!define PUBLISHER "VO 软件"

Name "Blanq"
; The line at the foot of every page names the product, not the tool that made the installer.
BrandingText "Blanq ${VERSION}"
Caption "Blanq ${VERSION} 安装"
UninstallCaption "Blanq ${VERSION} 卸载"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Blanq"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}"
VIFileVersion "${VERSION}"
VIAddVersionKey /LANG=2052 "ProductName" "Blanq"
VIAddVersionKey /LANG=2052 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=2052 "FileDescription" "Blanq 安装程序"
VIAddVersionKey /LANG=2052 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "LegalCopyright" "${PUBLISHER}"

; Installer and uninstaller show the program's own icon (the one blanq.exe carries, scripts/render-windows-icon);
; the start-menu entry takes it from blanq.exe.
!define MUI_ICON "${__FILEDIR__}/blanq.ico"
!define MUI_UNICON "${__FILEDIR__}/blanq.ico"
!define MUI_WELCOMEFINISHPAGE_BITMAP "${PICTURE}"
!define MUI_UNWELCOMEFINISHPAGE_BITMAP "${PICTURE}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\blanq.exe"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
; The program speaks Chinese only, so does its installer.
!insertmacro MUI_LANGUAGE "SimpChinese"

; A running program keeps its executable open: Windows refuses to open it for writing then. Replacing or removing
; the files of a running copy would leave a half-installed program, and "unregister" would be handed to the running
; copy as a file name.
!macro RefuseWhileRunning
  ${If} ${FileExists} "$INSTDIR\blanq.exe"
    ClearErrors
    FileOpen $0 "$INSTDIR\blanq.exe" a
    ${If} ${Errors}
      MessageBox MB_OK|MB_ICONSTOP "Blanq 正在运行（$INSTDIR\blanq.exe）。请先关闭它，然后再试一次。" /SD IDOK
      SetErrorLevel 3
      Quit
    ${EndIf}
    FileClose $0
  ${EndIf}
!macroend

Section "Blanq" SecProgram
  SectionIn RO
  !insertmacro RefuseWhileRunning
  !include "${INSTALL}"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\Blanq.lnk" "$INSTDIR\blanq.exe" "" "$INSTDIR\blanq.exe" 0 SW_SHOWNORMAL "" \
    "删除文件，不留痕迹"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${MAKER} Blanq"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${MAKER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\blanq.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
SectionEnd

Function un.onInit
  !insertmacro RefuseWhileRunning
FunctionEnd

Section "Uninstall"
  ; The Explorer entry names this copy's executable, so this copy removes it, and is waited for.
  ${If} ${FileExists} "$INSTDIR\blanq.exe"
    DetailPrint "删除资源管理器中的“Delete with Blanq”"
    ExecWait '"$INSTDIR\blanq.exe" unregister'
  ${EndIf}

  !include "${UNINSTALL}"
  Delete "$INSTDIR\uninstall.exe"
  ; Only when nothing else is left in it.
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\Blanq.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"

  ; The program records where it runs from at every start; that record would now name a removed file. The settings
  ; and the log are the user's and stay, an empty settings key does not.
  ReadRegStr $0 HKCU "${PRODUCT_PATHS_KEY}" "Blanq"
  ${If} $0 == "$INSTDIR\blanq.exe"
    DeleteRegValue HKCU "${PRODUCT_PATHS_KEY}" "Blanq"
  ${EndIf}
  DeleteRegKey /ifempty HKCU "${SETTINGS_KEY}"
  DeleteRegKey /ifempty HKCU "${PRODUCT_PATHS_KEY}"
SectionEnd
