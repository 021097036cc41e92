; The launcher's application identity as a shell property: PKEY_AppUserModel_ID and a PROPVARIANT
; holding ${APP_ID}, the window's identity. Included by setup.nsi, and by the Windows end-to-end
; test, which reads both back through propsys (Wine's shortcuts keep no property store).

!define FMTID_AppUserModel "{9F4C2855-9F79-4B39-A8D0-E1D42DE1D5F3}"
!define PID_AppUserModel_ID 5
!define VT_LPWSTR 31

; Allocates the PROPERTYKEY {format, id} into the register `key` and the PROPVARIANT {vt, three
; reserved words, the string's address} into `value` (r0 to r9); System::Free releases both.
!macro AppIdentityProperty key value
  System::Call '*(&g16 "${FMTID_AppUserModel}", i ${PID_AppUserModel_ID}) p .${key}'
  System::Call '*(&i2 ${VT_LPWSTR}, &i2 0, &i2 0, &i2 0, w "${APP_ID}") p .${value}'
!macroend
