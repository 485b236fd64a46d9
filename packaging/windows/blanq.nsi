; Blanq's installer for Windows: installs for the current user only, without administrator rights, into
; %LOCALAPPDATA%\Programs\Blanq, with an entry in the start menu and an uninstaller that Windows lists under its
; installed programs. A choice of the wizard, on by default, adds "Delete with Blanq" to Explorer by the program's
; own "blanq.exe register". The uninstaller has the program remove that entry ("blanq.exe unregister") before it
; removes the program's files, and asks whether to remove the logs too.
;
; Switches, for the silent install (/S) and the wizard alike:
;   setup.exe /NOEXPLORER        leaves "Delete with Blanq" out (the wizard's choice starts unticked)
;   uninstall.exe /REMOVELOGS    removes the logs without asking; the silent uninstall keeps them without it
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
!include "FileFunc.nsh"

; The program takes itself for installed when an uninstall entry begins with its maker's and its own name, so the
; entry's key and its display name are that one name.
!define MAKER "VO Zoreroriz"
!define UNINSTALL_NAME "${MAKER} Blanq"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${UNINSTALL_NAME}"
!define PRODUCT_PATHS_KEY "Software\${MAKER}"
!define SETTINGS_KEY "${PRODUCT_PATHS_KEY}\Blanq"
; Where the program writes its logs (Blanq.log, the previous run's Blanq.1.log, a second copy's Blanq-<pid>.log).
!define LOG_FOLDER "$APPDATA\${MAKER}\Blanq"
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
!define MUI_COMPONENTSPAGE_NODESC
!insertmacro MUI_PAGE_COMPONENTS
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

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${UNINSTALL_NAME}"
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

; The program writes the entry itself, as "blanq.exe register" does by hand, and names its own path in it.
Section "在资源管理器的右键菜单中添加“Delete with Blanq”" SecExplorer
  DetailPrint "在资源管理器中添加“Delete with Blanq”"
  ExecWait '"$INSTDIR\blanq.exe" register' $0
  ${If} $0 != 0
    DetailPrint "未能添加“Delete with Blanq”（退出代码 $0）"
  ${EndIf}
SectionEnd

Function .onInit
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/NOEXPLORER" $R1
  ${IfNot} ${Errors}
    SectionSetFlags ${SecExplorer} 0
  ${EndIf}
FunctionEnd

Var RemoveLogs

Function un.onInit
  !insertmacro RefuseWhileRunning
  StrCpy $RemoveLogs 0
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/REMOVELOGS" $R1
  ${IfNot} ${Errors}
    StrCpy $RemoveLogs 1
  ${EndIf}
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

  ; The program records where it runs from at every start; that record would now name a removed file. The maker's
  ; key holds the paths of its other products too: only Blanq's value goes, and the key only when it is empty. The
  ; settings are the user's and stay, an empty settings key does not.
  ReadRegStr $0 HKCU "${PRODUCT_PATHS_KEY}" "Blanq"
  ${If} $0 == "$INSTDIR\blanq.exe"
    DeleteRegValue HKCU "${PRODUCT_PATHS_KEY}" "Blanq"
  ${EndIf}
  DeleteRegKey /ifempty HKCU "${SETTINGS_KEY}"
  DeleteRegKey /ifempty HKCU "${PRODUCT_PATHS_KEY}"

  ; The logs name every file the program destroyed. Asked, the answer Yes (the default) removes them; the silent
  ; uninstall keeps them unless /REMOVELOGS says otherwise. They are only deleted, not overwritten, and the
  ; question says so.
  ${If} ${FileExists} "${LOG_FOLDER}\Blanq*.log"
    ${If} $RemoveLogs == 0
      MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON1 \
        "是否同时删除日志？$\r$\n$\r$\n${LOG_FOLDER} 中的日志文件 Blanq*.log 记录了 Blanq 销毁的每个文件的名称。$\r$\n它们只会被删除，不会被覆盖。" \
        /SD IDNO IDNO keep_logs
      StrCpy $RemoveLogs 1
    ${EndIf}
    keep_logs:
    ${If} $RemoveLogs == 1
      Delete "${LOG_FOLDER}\Blanq*.log"
      Delete "${LOG_FOLDER}\.Blanq.log.*"
      RMDir "${LOG_FOLDER}"
      RMDir "$APPDATA\${MAKER}"
      DetailPrint "已删除日志 ${LOG_FOLDER}\Blanq*.log（仅删除，未覆盖）"
    ${Else}
      DetailPrint "保留日志 ${LOG_FOLDER}\Blanq*.log"
    ${EndIf}
  ${EndIf}
SectionEnd
