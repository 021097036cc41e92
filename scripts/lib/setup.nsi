; "Veyra 2 Setup.exe": installs the packaged launcher for the current user, without elevation, into
; a folder that user can write (the launcher updates itself and the game there). scripts/package
; compiles it with makensis and these definitions:
;   PACKAGE       the packaged launcher folder ("Veyra 2.exe" and _internal)
;   OUT_FILE      where the installer is written
;   VERSION       the launcher's version text, and VERSION_NUMBERS the same as four numbers
;   APP_ID        the launcher's application identity, the same as its window's
;   ICON          the launcher's icon (.ico)
;   SIGN_COMMAND  optional: a command that signs the file named by its one argument; the
;                 uninstaller is signed with it before it is packed into the installer
;
; Switches: /S silent; /D=<folder> (last, unquoted, may hold blanks); /RUN starts the launcher at
; the end of a silent install; /NORUN leaves the finish page's "run" box unticked.
; The uninstaller: /S silent, which keeps the game's files.

Unicode true
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "app_identity.nsh"

!define PRODUCT "Veyra 2"
!define PUBLISHER "Veyra 2"
!define LAUNCHER_EXE "Veyra 2.exe"
!define UNINSTALLER "Desinstalar Veyra 2.exe"
!define SHORTCUT "Veyra 2.lnk"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${APP_ID}"

Name "${PRODUCT}"
OutFile "${OUT_FILE}"
; The user's own programs folder: no administrator is needed, and the launcher can replace its own
; files and the game's there.
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"
VIProductVersion "${VERSION_NUMBERS}"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "LegalCopyright" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"

!ifdef SIGN_COMMAND
  !uninstfinalize '"${SIGN_COMMAND}" "%1"' = 0
!endif

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_FUNCTION StartLauncher
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE DirectoryLeave
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_PAGE_CUSTOMFUNCTION_SHOW FinishShow
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!define MUI_COMPONENTSPAGE_NODESC
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

; The launcher speaks Portuguese first; the system's language picks among these.
!insertmacro MUI_LANGUAGE "PortugueseBR"
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Spanish"

LangString NotWritable ${LANG_PORTUGUESEBR} "Não é possível gravar na pasta $\"$INSTDIR$\".$\r$\n$\r$\nO launcher precisa gravar na sua pasta para atualizar a si mesmo e ao jogo. Escolha uma pasta sua, por exemplo $\"$LOCALAPPDATA\Programs\${PRODUCT}$\"."
LangString NotWritable ${LANG_ENGLISH} "The folder $\"$INSTDIR$\" cannot be written.$\r$\n$\r$\nThe launcher must write in its folder to update itself and the game. Choose a folder of your own, for example $\"$LOCALAPPDATA\Programs\${PRODUCT}$\"."
LangString NotWritable ${LANG_SPANISH} "No se puede escribir en la carpeta $\"$INSTDIR$\".$\r$\n$\r$\nEl launcher necesita escribir en su carpeta para actualizarse y actualizar el juego. Elija una carpeta suya, por ejemplo $\"$LOCALAPPDATA\Programs\${PRODUCT}$\"."
LangString UnLauncher ${LANG_PORTUGUESEBR} "Launcher ${PRODUCT} e seus atalhos"
LangString UnLauncher ${LANG_ENGLISH} "${PRODUCT} launcher and its shortcuts"
LangString UnLauncher ${LANG_SPANISH} "Launcher ${PRODUCT} y sus accesos directos"
LangString UnClient ${LANG_PORTUGUESEBR} "Arquivos do jogo (tudo o que resta na pasta)"
LangString UnClient ${LANG_ENGLISH} "The game's files (everything left in the folder)"
LangString UnClient ${LANG_SPANISH} "Archivos del juego (todo lo que queda en la carpeta)"

Var NoRun

; ---- Installing ------------------------------------------------------------------------------------

Function .onInit
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/NORUN" $1
  ${IfNot} ${Errors}
    StrCpy $NoRun 1
  ${EndIf}
FunctionEnd

; $0 = 1 when the player may create files in $INSTDIR, or in the nearest folder above it that
; exists (the one the install would create its folders in); 0 otherwise. Asked of the file system
; itself, as access rights, policies and read-only media all answer there.
!define GENERIC_WRITE 0x40000000
!define CREATE_NEW 1
!define PROBE_FLAGS 0x04000100 ; FILE_FLAG_DELETE_ON_CLOSE | FILE_ATTRIBUTE_TEMPORARY
Function ProbeWritable
  Push $1
  Push $2
  StrCpy $1 "$INSTDIR"
  StrCpy $0 0
  ${Do}
    ${If} ${FileExists} "$1\*.*"
      ; A new file that goes with its handle (CREATE_NEW, DELETE_ON_CLOSE): nothing of the
      ; player's can be touched, and nothing is left. GetTempFileName would not do: Wine's
      ; answers a name even when it could not create the file.
      System::Call 'kernel32::GetTickCount() i .r2'
      System::Call 'kernel32::CreateFileW(w "$1\.veyra2-write-probe-$2.tmp", i ${GENERIC_WRITE}, i 0, p 0, i ${CREATE_NEW}, i ${PROBE_FLAGS}, p 0) p .r2'
      ${If} $2 != -1
        System::Call 'kernel32::CloseHandle(p r2)'
        StrCpy $0 1
      ${EndIf}
      ${Break}
    ${EndIf}
    StrCpy $2 "$1"
    ${GetParent} "$2" $1
    ${If} $1 == ""
    ${OrIf} $1 == $2
      ${Break}
    ${EndIf}
  ${Loop}
  Pop $2
  Pop $1
FunctionEnd

Function DirectoryLeave
  Call ProbeWritable
  ${If} $0 != 1
    MessageBox MB_OK|MB_ICONEXCLAMATION "$(NotWritable)"
    Abort
  ${EndIf}
FunctionEnd

; The shortcut $0 carries the launcher's application identity, so that Windows shows a pinned
; shortcut and the running window as one taskbar button. Set through the shortcut's property store
; (IShellLinkW, IPersistFile, IPropertyStore with PKEY_AppUserModel_ID); $1 = the HRESULT of the
; first step that failed, 0 when the identity is saved.
!define CLSID_ShellLink "{00021401-0000-0000-C000-000000000046}"
!define IID_IShellLinkW "{000214F9-0000-0000-C000-000000000046}"
!define IID_IPersistFile "{0000010B-0000-0000-C000-000000000046}"
!define IID_IPropertyStore "{886D8EEB-8CF2-4446-8D02-CDBA1DBDCF99}"
!define STGM_READWRITE 2
Function SetShortcutIdentity
  Push $2
  Push $3
  Push $4
  Push $5
  Push $6
  StrCpy $2 0
  StrCpy $3 0
  StrCpy $4 0
  System::Call 'ole32::CoCreateInstance(g "${CLSID_ShellLink}", p 0, i 1, g "${IID_IShellLinkW}", *p .r2) i .r1'
  ${If} $1 = 0
    System::Call '$2->0(g "${IID_IPersistFile}", *p .r3) i .r1'
  ${EndIf}
  ${If} $1 = 0
    System::Call '$3->5(w r0, i ${STGM_READWRITE}) i .r1'
  ${EndIf}
  ${If} $1 = 0
    System::Call '$2->0(g "${IID_IPropertyStore}", *p .r4) i .r1'
  ${EndIf}
  ${If} $1 = 0
    !insertmacro AppIdentityProperty r5 r6
    System::Call '$4->6(p r5, p r6) i .r1'          ; SetValue
    ${If} $1 = 0
      System::Call '$4->7() i .r1'                  ; Commit
    ${EndIf}
    ${If} $1 = 0
      System::Call '$3->6(p 0, i 1) i .r1'          ; Save to the file it was loaded from
    ${EndIf}
    System::Free $5
    System::Free $6
  ${EndIf}
  ${If} $4 != 0
    System::Call '$4->2()'
  ${EndIf}
  ${If} $3 != 0
    System::Call '$3->2()'
  ${EndIf}
  ${If} $2 != 0
    System::Call '$2->2()'
  ${EndIf}
  Pop $6
  Pop $5
  Pop $4
  Pop $3
  Pop $2
FunctionEnd

!macro Shortcut path
  CreateShortCut "${path}" "$INSTDIR\${LAUNCHER_EXE}" "" "$INSTDIR\${LAUNCHER_EXE}" 0
  StrCpy $0 "${path}"
  Call SetShortcutIdentity
  ${If} $1 != 0
    DetailPrint "AppUserModelID: ${path}: $1"
  ${EndIf}
!macroend

Section "-Launcher"
  ; /D= and a silent install skip the directory page: the same check here.
  Call ProbeWritable
  ${If} $0 != 1
    MessageBox MB_OK|MB_ICONEXCLAMATION "$(NotWritable)" /SD IDOK
    SetErrorLevel 3
    Quit
  ${EndIf}

  SetOutPath "$INSTDIR"
  File /r "${PACKAGE}\*"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  System::Call 'ole32::CoInitialize(p 0)'
  !insertmacro Shortcut "$SMPROGRAMS\${SHORTCUT}"
  !insertmacro Shortcut "$DESKTOP\${SHORTCUT}"
  System::Call 'ole32::CoUninitialize()'

  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$\"$INSTDIR\${LAUNCHER_EXE}$\",0"
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" "$\"$INSTDIR\${UNINSTALLER}$\""
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" "$\"$INSTDIR\${UNINSTALLER}$\" /S"
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Function StartLauncher
  SetOutPath "$INSTDIR"
  Exec '"$INSTDIR\${LAUNCHER_EXE}"'
FunctionEnd

Function FinishShow
  ${If} $NoRun == 1
    SendMessage $mui.FinishPage.Run ${BM_SETCHECK} ${BST_UNCHECKED} 0
  ${EndIf}
FunctionEnd

; A silent install shows no finish page: it starts the launcher only when asked with /RUN.
Function .onInstSuccess
  ${If} ${Silent}
    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/RUN" $1
    ${IfNot} ${Errors}
      Call StartLauncher
    ${EndIf}
  ${EndIf}
FunctionEnd

; ---- Uninstalling ----------------------------------------------------------------------------------

Section "!un.$(UnLauncher)" UnSectionLauncher
  SectionIn RO
  ; What the package installed, what its self-update makes beside it, and the files the launcher
  ; keeps in the game folder for itself (its kept serie, verification cache, log, language, update
  ; marker and the .part of unfinished downloads).
  Delete "$INSTDIR\${LAUNCHER_EXE}"
  RMDir /r "$INSTDIR\_internal"
  RMDir /r "$INSTDIR\_internal.stage"
  RMDir /r "$INSTDIR\_internal.old"
  RMDir /r "$INSTDIR\_launcher_update"
  Delete "$INSTDIR\apply.bat"
  Delete "$INSTDIR\.veyra2_serie.json"
  Delete "$INSTDIR\.veyra2_cache.json"
  Delete "$INSTDIR\.veyra2_cache.json.tmp"
  Delete "$INSTDIR\veyra2-launcher.log"
  Delete "$INSTDIR\launcher_lang.txt"
  Delete "$INSTDIR\_update_pending.json"
  Delete "$INSTDIR\*.part"
  ; The log the launcher writes in the user's own folder when the game folder cannot be written.
  Delete "$LOCALAPPDATA\${PRODUCT}\veyra2-launcher.log"
  RMDir "$LOCALAPPDATA\${PRODUCT}"

  Delete "$SMPROGRAMS\${SHORTCUT}"
  Delete "$DESKTOP\${SHORTCUT}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  Delete "$INSTDIR\${UNINSTALLER}"
SectionEnd

; Unticked unless the player ticks it; a silent uninstall keeps the game.
Section /o "un.$(UnClient)" UnSectionClient
  ; Never a drive's root nor one of the user's or the system's own folders, should the player
  ; have installed straight into one.
  StrLen $0 "$INSTDIR"
  ${If} $0 > 3
  ${AndIf} "$INSTDIR" != "$PROFILE"
  ${AndIf} "$INSTDIR" != "$DESKTOP"
  ${AndIf} "$INSTDIR" != "$DOCUMENTS"
  ${AndIf} "$INSTDIR" != "$LOCALAPPDATA"
  ${AndIf} "$INSTDIR" != "$LOCALAPPDATA\Programs"
  ${AndIf} "$INSTDIR" != "$APPDATA"
  ${AndIf} "$INSTDIR" != "$PROGRAMFILES"
  ${AndIf} "$INSTDIR" != "$PROGRAMFILES64"
  ${AndIf} "$INSTDIR" != "$WINDIR"
    RMDir /r "$INSTDIR"
  ${EndIf}
SectionEnd

Section "-un.Folder"
  ; Only when nothing is left in it.
  RMDir "$INSTDIR"
SectionEnd
