; The account pages, after the files are installed: choose how to get a signing key (sign in,
; create an account, paste a key, or skip), then the page for that choice. Every step is one
; call of account.nsh; a failed step keeps the user on its page with the program's answer.

Var AccountChoice     ; signin, register, paste or skip
Var AccountDone       ; 1 once a key is saved (or /KEYFILE saved one)
Var AccountSummary    ; the line the finish page shows
Var TotpNeeded
Var ChoiceSignIn
Var ChoiceRegister
Var ChoicePaste
Var ChoiceSkip
Var FieldName
Var FieldEmail
Var FieldPassword
Var FieldConfirm
Var FieldTotp
Var FieldTotpLabel
Var FieldCode
Var FieldKey
Var StatusLabel

!macro ACCOUNT_PAGE_SKIP_UNLESS CHOICE
  ${If} $AccountDone == 1
  ${OrIf} $AccountChoice != "${CHOICE}"
    Abort
  ${EndIf}
!macroend

!macro ACCOUNT_STATUS TEXT
  ${NSD_SetText} $StatusLabel "${TEXT}"
!macroend

; A key was saved: the step's pages are done.
!macro ACCOUNT_KEY_SAVED HOW
  StrCpy $AccountDone 1
  StrCpy $AccountSummary "${HOW}; the signing key $AccountMasked is saved for you."
  ${Log} "account: ${HOW}; signing key $AccountMasked saved"
!macroend

Function AccountChoiceShow
  ${If} $AccountDone == 1
    Abort
  ${EndIf}
  Call AccountInit
  !insertmacro MUI_HEADER_TEXT "Your Quira account" "The print helper stamps documents with your signing key."
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateLabel} 0 0 100% 30u "Get a signing key for $\"$PrintingUser$\" now, or later: without one, printed documents are held (nothing is lost) and stamped once you sign in."
  Pop $0
  ${NSD_CreateRadioButton} 10u 36u 90% 12u "&Sign in to my Quira account"
  Pop $ChoiceSignIn
  ${NSD_CreateRadioButton} 10u 52u 90% 12u "&Create a new account"
  Pop $ChoiceRegister
  ${NSD_CreateRadioButton} 10u 68u 90% 12u "&Paste a signing key I already have (rArezu-…)"
  Pop $ChoicePaste
  ${NSD_CreateRadioButton} 10u 84u 90% 12u "S&kip: sign in later"
  Pop $ChoiceSkip
  ${If} $AccountChoice == "register"
    ${NSD_Check} $ChoiceRegister
  ${ElseIf} $AccountChoice == "paste"
    ${NSD_Check} $ChoicePaste
  ${ElseIf} $AccountChoice == "skip"
    ${NSD_Check} $ChoiceSkip
  ${Else}
    ${NSD_Check} $ChoiceSignIn
  ${EndIf}
  nsDialogs::Show
FunctionEnd

Function AccountChoiceLeave
  ${NSD_GetState} $ChoiceRegister $0
  ${NSD_GetState} $ChoicePaste $1
  ${NSD_GetState} $ChoiceSkip $2
  ${If} $0 == ${BST_CHECKED}
    StrCpy $AccountChoice "register"
    Call AccountCapabilities
  ${ElseIf} $1 == ${BST_CHECKED}
    StrCpy $AccountChoice "paste"
  ${ElseIf} $2 == ${BST_CHECKED}
    StrCpy $AccountChoice "skip"
    StrCpy $AccountSummary "Sign-in skipped: printed documents are held until you sign in (run $\"dezoz-idava.exe setup$\", or print and follow the prompt)."
    ${Log} "account: skipped"
  ${Else}
    StrCpy $AccountChoice "signin"
  ${EndIf}
FunctionEnd

Function SignInShow
  !insertmacro ACCOUNT_PAGE_SKIP_UNLESS "signin"
  !insertmacro MUI_HEADER_TEXT "Sign in" "Your Quira account's e-mail address and password."
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateLabel} 0 2u 25% 10u "&E-mail:"
  Pop $0
  ${NSD_CreateText} 27% 0 73% 12u "$AccountEmail"
  Pop $FieldEmail
  ${NSD_CreateLabel} 0 20u 25% 10u "&Password:"
  Pop $0
  ${NSD_CreatePassword} 27% 18u 73% 12u ""
  Pop $FieldPassword
  ${NSD_CreateLabel} 0 38u 25% 10u "&One-time code:"
  Pop $FieldTotpLabel
  ${NSD_CreateNumber} 27% 36u 30% 12u ""
  Pop $FieldTotp
  ${If} $TotpNeeded != 1
    ShowWindow $FieldTotpLabel ${SW_HIDE}
    ShowWindow $FieldTotp ${SW_HIDE}
  ${EndIf}
  ${NSD_CreateLabel} 0 60u 100% 40u ""
  Pop $StatusLabel
  nsDialogs::Show
FunctionEnd

Function SignInLeave
  ${NSD_GetText} $FieldEmail $AccountEmail
  ${NSD_GetText} $FieldPassword $AccountPassword
  ${NSD_GetText} $FieldTotp $AccountTotp
  !insertmacro ACCOUNT_STATUS "Signing in…"
  Call AccountLogin
  ${If} $AccountResult == "ok"
    !insertmacro ACCOUNT_KEY_SAVED "Signed in"
    Return
  ${EndIf}
  ${If} $AccountResult == "totp_required"
    StrCpy $TotpNeeded 1
    ShowWindow $FieldTotpLabel ${SW_SHOW}
    ShowWindow $FieldTotp ${SW_SHOW}
    ${NSD_SetFocus} $FieldTotp
  ${EndIf}
  !insertmacro ACCOUNT_STATUS "$AccountDetail"
  Abort
FunctionEnd

Function RegisterShow
  !insertmacro ACCOUNT_PAGE_SKIP_UNLESS "register"
  ${If} $AccountPendingID != ""
    Abort  ; the code page follows
  ${EndIf}
  !insertmacro MUI_HEADER_TEXT "Create an account" "Your name, e-mail address and a password for your new Quira account."
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateLabel} 0 2u 25% 10u "&Name:"
  Pop $0
  ${NSD_CreateText} 27% 0 73% 12u "$AccountName"
  Pop $FieldName
  ${NSD_CreateLabel} 0 20u 25% 10u "&E-mail:"
  Pop $0
  ${NSD_CreateText} 27% 18u 73% 12u "$AccountEmail"
  Pop $FieldEmail
  ${NSD_CreateLabel} 0 38u 25% 10u "&Password:"
  Pop $0
  ${NSD_CreatePassword} 27% 36u 73% 12u ""
  Pop $FieldPassword
  ${NSD_CreateLabel} 0 56u 25% 10u "&Repeat password:"
  Pop $0
  ${NSD_CreatePassword} 27% 54u 73% 12u ""
  Pop $FieldConfirm
  ${NSD_CreateLabel} 27% 70u 73% 20u "$AccountPolicy"
  Pop $0
  ${NSD_CreateLabel} 0 94u 100% 40u ""
  Pop $StatusLabel
  nsDialogs::Show
FunctionEnd

Function RegisterLeave
  ${NSD_GetText} $FieldName $AccountName
  ${NSD_GetText} $FieldEmail $AccountEmail
  ${NSD_GetText} $FieldPassword $AccountPassword
  ${NSD_GetText} $FieldConfirm $AccountConfirm
  !insertmacro ACCOUNT_STATUS "Creating the account…"
  Call AccountRegister
  ${If} $AccountResult == "code_sent"
    Return
  ${ElseIf} $AccountResult == "ok"
    !insertmacro ACCOUNT_KEY_SAVED "Account created"
    Return
  ${EndIf}
  !insertmacro ACCOUNT_STATUS "$AccountDetail"
  Abort
FunctionEnd

Function CodeClickResend
  Pop $0
  !insertmacro ACCOUNT_STATUS "Sending a new code…"
  Call AccountResend
  !insertmacro ACCOUNT_STATUS "$AccountDetail"
FunctionEnd

Function CodeShow
  !insertmacro ACCOUNT_PAGE_SKIP_UNLESS "register"
  !insertmacro MUI_HEADER_TEXT "Confirm your e-mail address" "Enter the 6-digit code from the e-mail."
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateLabel} 0 0 100% 20u "$AccountDetail"
  Pop $0
  ${NSD_CreateLabel} 0 26u 25% 10u "&Code:"
  Pop $0
  ${NSD_CreateNumber} 27% 24u 30% 12u ""
  Pop $FieldCode
  ${NSD_CreateButton} 60% 23u 40% 14u "&Send a new code"
  Pop $0
  ${NSD_OnClick} $0 CodeClickResend
  ${NSD_CreateLabel} 0 46u 100% 40u ""
  Pop $StatusLabel
  nsDialogs::Show
FunctionEnd

Function CodeLeave
  ${NSD_GetText} $FieldCode $AccountCode
  !insertmacro ACCOUNT_STATUS "Confirming…"
  Call AccountVerify
  ${If} $AccountResult == "ok"
    !insertmacro ACCOUNT_KEY_SAVED "Account created and confirmed"
    Return
  ${EndIf}
  !insertmacro ACCOUNT_STATUS "$AccountDetail"
  Abort
FunctionEnd

Function PasteKeyShow
  !insertmacro ACCOUNT_PAGE_SKIP_UNLESS "paste"
  !insertmacro MUI_HEADER_TEXT "Your signing key" "Paste the rArezu- key from the portal's Security tab."
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateLabel} 0 2u 25% 10u "&Signing key:"
  Pop $0
  ${NSD_CreatePassword} 27% 0 73% 12u ""
  Pop $FieldKey
  ${NSD_CreateLabel} 0 24u 100% 40u ""
  Pop $StatusLabel
  nsDialogs::Show
FunctionEnd

Function PasteKeyLeave
  ${NSD_GetText} $FieldKey $AccountKey
  !insertmacro ACCOUNT_STATUS "Checking the key…"
  Call AccountUseKey
  StrCpy $AccountKey ""
  ${If} $AccountSaved == 1
    !insertmacro ACCOUNT_KEY_SAVED "Key checked ($AccountResult)"
    Return
  ${EndIf}
  !insertmacro ACCOUNT_STATUS "The key was not saved: $AccountResult, $AccountDetail"
  Abort
FunctionEnd
