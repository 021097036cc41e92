; Reads back, through propsys, the property the installer writes into its shortcuts' stores (Wine
; keeps none there): the key's text and the value's text, into identity.txt beside this program.
; Built by case_installer.sh with makensis -DAPP_ID=... -DOUT_FILE=... -DLIB=<scripts/lib>.
Unicode true
Target amd64-unicode
RequestExecutionLevel user
SilentInstall silent
OutFile "${OUT_FILE}"
!addincludedir "${LIB}"
!include "LogicLib.nsh"
!include "app_identity.nsh"

Section
  !insertmacro AppIdentityProperty r5 r6
  System::Call 'propsys::PSStringFromPropertyKey(p r5, w .r7, i 128) i .r1'
  System::Call 'propsys::PropVariantToStringAlloc(p r6, *p .r8) i .r2'
  StrCpy $9 ""
  ${If} $2 = 0
    System::Call 'kernel32::lstrcpynW(w .r9, p r8, i ${NSIS_MAX_STRLEN})'
    System::Call 'ole32::CoTaskMemFree(p r8)'
  ${EndIf}
  System::Free $5
  System::Free $6
  FileOpen $0 "$EXEDIR\identity.txt" w
  FileWriteUTF16LE $0 "key=$7 ($1)$\r$\nvalue=$9 ($2)$\r$\n"
  FileClose $0
SectionEnd
