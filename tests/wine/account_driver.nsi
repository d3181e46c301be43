; The installer's account steps (installer/windows/account.nsh) without its pages, for the
; wine installer tests: reads what a user would enter from scenario.ini beside it (UTF-16),
; runs one step through the program named there, and writes what the step ended with to
; outcome.txt beside it. Request and result files go to the folder work\ beside it, so the
; test can see that none stays behind.
;   makensis -DOUTFILE=account-driver.exe -DINSTALLER_DIR=installer/windows account_driver.nsi
;   scenario.ini: [step] op=capabilities|login|register|verify|resend|paste
;                 [step] program=Z:\...\dezoz-idava.exe
;                 [input] Name= Email= Password= Confirm= Totp= Code= PendingID= Key=

Unicode true
Target amd64-unicode
RequestExecutionLevel user
SilentInstall silent
Name "account-driver"
OutFile "${OUTFILE}"

!include LogicLib.nsh
!addincludedir "${INSTALLER_DIR}"
!include "account.nsh"

!macro INPUT VAR KEY
  ReadINIStr ${VAR} "$EXEDIR\scenario.ini" "input" "${KEY}"
!macroend

Section
  InitPluginsDir
  Call AccountInit
  ReadINIStr $0 "$EXEDIR\scenario.ini" "step" "op"
  ReadINIStr $AccountProgram "$EXEDIR\scenario.ini" "step" "program"
  StrCpy $AccountDir "$EXEDIR\work"
  CreateDirectory $AccountDir
  !insertmacro INPUT $AccountName "Name"
  !insertmacro INPUT $AccountEmail "Email"
  !insertmacro INPUT $AccountPassword "Password"
  !insertmacro INPUT $AccountConfirm "Confirm"
  !insertmacro INPUT $AccountTotp "Totp"
  !insertmacro INPUT $AccountCode "Code"
  !insertmacro INPUT $AccountPendingID "PendingID"
  !insertmacro INPUT $AccountKey "Key"
  StrCpy $AccountSaved ""
  ${If} $0 == "capabilities"
    Call AccountCapabilities
  ${ElseIf} $0 == "login"
    Call AccountLogin
  ${ElseIf} $0 == "register"
    Call AccountRegister
  ${ElseIf} $0 == "verify"
    Call AccountVerify
  ${ElseIf} $0 == "resend"
    Call AccountResend
  ${ElseIf} $0 == "paste"
    Call AccountUseKey
  ${Else}
    StrCpy $AccountResult "unknown step $0"
  ${EndIf}
  FileOpen $1 "$EXEDIR\outcome.txt" w
  FileWriteUTF16LE /BOM $1 "result=$AccountResult$\r$\n"
  FileWriteUTF16LE $1 "detail=$AccountDetail$\r$\n"
  FileWriteUTF16LE $1 "masked=$AccountMasked$\r$\n"
  FileWriteUTF16LE $1 "saved=$AccountSaved$\r$\n"
  FileWriteUTF16LE $1 "pendingId=$AccountPendingID$\r$\n"
  FileWriteUTF16LE $1 "policy=$AccountPolicy$\r$\n"
  FileWriteUTF16LE $1 "minLength=$AccountMinLength$\r$\n"
  FileWriteUTF16LE $1 "emailVerification=$AccountEmailVerification$\r$\n"
  FileClose $1
SectionEnd
