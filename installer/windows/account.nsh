; The account steps: each runs the program once (installer-account or validate-key) with a
; request file and reads the outcome from its result file, the way the program's installer
; commands are meant to be used. The pages (account_pages.nsh) and the test driver
; (tests/wine/account_driver.nsi) call these functions.
;
; Request files are UTF-16 with a byte-order mark, KEY=VALUE lines ended by CRLF, written into
; $AccountDir (the installer's private temporary folder). The program deletes a request as
; soon as it has read it; the installer deletes the result and any minted key after each step.
; A key reaches the user's key file only through the program (validate-key --save).

Var AccountProgram    ; dezoz-idava.exe
Var AccountDir        ; where request, result and key files go
; What the user entered.
Var AccountName
Var AccountEmail
Var AccountPassword
Var AccountConfirm
Var AccountTotp
Var AccountCode
Var AccountPendingID
Var AccountKey
; What the step ended with.
Var AccountResult     ; ok, code_sent, totp_required or error; for a key check its state word
Var AccountDetail
Var AccountMasked     ; the key's masked form, once one was received
Var AccountSaved      ; 1 when the step's key was saved as this user's signing key
Var AccountPolicy     ; from the capabilities step
Var AccountMinLength
Var AccountEmailVerification
Var AccountText       ; the text of the last result file

Function AccountInit
  StrCpy $AccountProgram "$INSTDIR\bin\dezoz-idava.exe"
  StrCpy $AccountDir "$PLUGINSDIR"
FunctionEnd

; Reads a UTF-8 file (at most 16 KiB) into $AccountText; empty when it cannot be read.
Function AccountLoadText
  Exch $R0  ; path
  Push $0
  Push $1
  Push $2
  Push $3
  StrCpy $AccountText ""
  System::Call 'kernel32::CreateFileW(w R0, i 0x80000000, i 1, p 0, i 3, i 0x80, p 0) p .r0'
  ${If} $0 != -1
    System::Alloc 16386  ; zero-filled, so the bytes read end in a zero
    Pop $1
    System::Call 'kernel32::ReadFile(p r0, p r1, i 16384, *i .r2, p 0) i .r3'
    System::Call 'kernel32::CloseHandle(p r0)'
    ${If} $3 <> 0
      System::Call 'kernel32::MultiByteToWideChar(i 65001, i 0, p r1, i -1, w .r3, i ${NSIS_MAX_STRLEN}) i .r2'
      ${If} $2 <> 0
        StrCpy $AccountText $3
      ${EndIf}
    ${EndIf}
    System::Free $1
  ${EndIf}
  Pop $3
  Pop $2
  Pop $1
  Pop $0
  Pop $R0
FunctionEnd

; The value of KEY in $AccountText (KEY=VALUE lines ended by CRLF), or empty.
;   Push KEY / Call AccountValue / Pop VALUE
Function AccountValue
  Exch $R0  ; key, then the value
  Push $R1
  Push $R2
  Push $R3
  StrCpy $R1 "$\n$AccountText"
  StrCpy $R0 "$\n$R0="
  StrLen $R2 $R0
  ${Do}
    StrCpy $R3 $R1 $R2
    ${If} $R3 S== $R0
      StrCpy $R1 $R1 "" $R2
      ${Break}
    ${EndIf}
    StrCpy $R1 $R1 "" 1
  ${LoopUntil} $R1 == ""
  ; The value runs to the line end.
  StrCpy $R0 ""
  ${Do}
    StrCpy $R3 $R1 1
    ${If} $R3 == "$\r"
    ${OrIf} $R3 == "$\n"
    ${OrIf} $R3 == ""
      ${Break}
    ${EndIf}
    StrCpy $R0 "$R0$R3"
    StrCpy $R1 $R1 "" 1
  ${Loop}
  Pop $R3
  Pop $R2
  Pop $R1
  Exch $R0
FunctionEnd

!macro ACCOUNT_VALUE KEY VAR
  Push "${KEY}"
  Call AccountValue
  Pop ${VAR}
!macroend

; Opens the request file for writing; its handle in $R9.
!macro ACCOUNT_REQUEST_OPEN
  FileOpen $R9 "$AccountDir\request.txt" w
  FileWriteUTF16LE /BOM $R9 ""
!macroend
!macro ACCOUNT_FIELD KEY VALUE
  FileWriteUTF16LE $R9 "${KEY}=${VALUE}$\r$\n"
!macroend

; Runs the program with these arguments and reads its result file into $AccountText and
; $AccountResult/$AccountDetail; a program that left no result file gives "error" with its
; exit code and output.
;   Push ARGUMENTS / Call AccountRun
Function AccountRun
  Exch $R0
  Push $0
  Push $1
  Delete "$AccountDir\result.ini"
  nsExec::ExecToStack /TIMEOUT=120000 '"$AccountProgram" $R0'
  Pop $0
  Pop $1
  ; "error": the program could not be started, so nothing was asked; once more after a pause
  ; (seen once under wine on a loaded machine).
  ${If} $0 == "error"
    Sleep 1000
    nsExec::ExecToStack /TIMEOUT=120000 '"$AccountProgram" $R0'
    Pop $0
    Pop $1
  ${EndIf}
  ; Whatever happened, no request (it may hold a password) stays behind.
  Delete "$AccountDir\request.txt"
  Push "$AccountDir\result.ini"
  Call AccountLoadText
  Delete "$AccountDir\result.ini"
  ${If} $AccountText == ""
    StrCpy $AccountResult "error"
    StrCpy $AccountDetail "dezoz-idava.exe gave no answer (exit code $0): $1"
  ${Else}
    !insertmacro ACCOUNT_VALUE "result" $AccountResult
    !insertmacro ACCOUNT_VALUE "detail" $AccountDetail
  ${EndIf}
  Pop $1
  Pop $0
  Pop $R0
FunctionEnd

; Checks the key in a file and saves it as this user's signing key (validate-key --save):
; $AccountResult is the key's state, $AccountSaved 1 when it was saved.
;   Push PATH / Call AccountSaveKeyFile
Function AccountSaveKeyFile
  Exch $R1
  Push `validate-key --token-file "$R1" --out "$AccountDir\result.ini" --save`
  Call AccountRun
  !insertmacro ACCOUNT_VALUE "masked" $AccountMasked
  !insertmacro ACCOUNT_VALUE "saved" $AccountSaved
  ${If} $AccountSaved != 1
    StrCpy $AccountSaved 0
  ${EndIf}
  Pop $R1
FunctionEnd

; After installer-account minted a key into minted-key.txt: saves it, then deletes the file.
; $AccountResult stays "ok" only when the key was saved.
Function AccountSaveMintedKey
  Push $0
  Push $1
  StrCpy $0 $AccountDetail
  Push "$AccountDir\minted-key.txt"
  Call AccountSaveKeyFile
  Delete "$AccountDir\minted-key.txt"
  ${If} $AccountSaved == 1
    StrCpy $AccountResult "ok"
    StrCpy $AccountDetail $0
  ${Else}
    StrCpy $1 $AccountDetail
    StrCpy $AccountDetail "The key was issued but could not be saved ($AccountResult: $1)."
    StrCpy $AccountResult "error"
  ${EndIf}
  Pop $1
  Pop $0
FunctionEnd

; The portal's password policy and whether new accounts confirm their e-mail address.
Function AccountCapabilities
  Push `installer-account --op capabilities --out "$AccountDir\result.ini"`
  Call AccountRun
  !insertmacro ACCOUNT_VALUE "policyText" $AccountPolicy
  !insertmacro ACCOUNT_VALUE "minLength" $AccountMinLength
  !insertmacro ACCOUNT_VALUE "emailVerification" $AccountEmailVerification
FunctionEnd

; Sign in with e-mail, password and (when the account asks for one) the one-time code.
Function AccountLogin
  Push $R9
  StrCpy $AccountSaved 0
  !insertmacro ACCOUNT_REQUEST_OPEN
  !insertmacro ACCOUNT_FIELD "Email" $AccountEmail
  !insertmacro ACCOUNT_FIELD "Password" $AccountPassword
  !insertmacro ACCOUNT_FIELD "Totp" $AccountTotp
  FileClose $R9
  Push `installer-account --op login --in "$AccountDir\request.txt" --out "$AccountDir\result.ini" --token-out "$AccountDir\minted-key.txt"`
  Call AccountRun
  ${If} $AccountResult == "ok"
    Call AccountSaveMintedKey
  ${EndIf}
  Pop $R9
FunctionEnd

; Create an account: code_sent (with $AccountPendingID) when the portal mails a code,
; else ok with the key saved.
Function AccountRegister
  Push $R9
  StrCpy $AccountSaved 0
  !insertmacro ACCOUNT_REQUEST_OPEN
  !insertmacro ACCOUNT_FIELD "Name" $AccountName
  !insertmacro ACCOUNT_FIELD "Email" $AccountEmail
  !insertmacro ACCOUNT_FIELD "Password" $AccountPassword
  !insertmacro ACCOUNT_FIELD "Confirm" $AccountConfirm
  FileClose $R9
  Push `installer-account --op register --in "$AccountDir\request.txt" --out "$AccountDir\result.ini" --token-out "$AccountDir\minted-key.txt"`
  Call AccountRun
  ${If} $AccountResult == "code_sent"
    !insertmacro ACCOUNT_VALUE "pendingId" $AccountPendingID
  ${ElseIf} $AccountResult == "ok"
    Call AccountSaveMintedKey
  ${EndIf}
  Pop $R9
FunctionEnd

; Confirm the new account with the code from the e-mail.
Function AccountVerify
  Push $R9
  StrCpy $AccountSaved 0
  !insertmacro ACCOUNT_REQUEST_OPEN
  !insertmacro ACCOUNT_FIELD "PendingID" $AccountPendingID
  !insertmacro ACCOUNT_FIELD "Code" $AccountCode
  FileClose $R9
  Push `installer-account --op verify --in "$AccountDir\request.txt" --out "$AccountDir\result.ini" --token-out "$AccountDir\minted-key.txt"`
  Call AccountRun
  ${If} $AccountResult == "ok"
    Call AccountSaveMintedKey
  ${EndIf}
  Pop $R9
FunctionEnd

; Mail a new code for the pending account.
Function AccountResend
  Push $R9
  !insertmacro ACCOUNT_REQUEST_OPEN
  !insertmacro ACCOUNT_FIELD "PendingID" $AccountPendingID
  FileClose $R9
  Push `installer-account --op resend --in "$AccountDir\request.txt" --out "$AccountDir\result.ini"`
  Call AccountRun
  Pop $R9
FunctionEnd

; A key the user already has (pasted into the page): checked and saved.
Function AccountUseKey
  Push $R9
  FileOpen $R9 "$AccountDir\pasted-key.txt" w
  FileWriteUTF16LE /BOM $R9 "$AccountKey"
  FileClose $R9
  Push "$AccountDir\pasted-key.txt"
  Call AccountSaveKeyFile
  Delete "$AccountDir\pasted-key.txt"
  Pop $R9
FunctionEnd
