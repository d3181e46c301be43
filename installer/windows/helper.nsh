; The print helper: stopped before its files are replaced or removed, started at every
; user's logon by the machine's Run key, and started now for the installing user.
;
; The installer runs elevated, the helper must not: it is started through Explorer, which
; runs it in the user's own, unelevated session. Where no user is signed in (an install by a
; deployment service in session 0, or /NOSTART) no helper is started for anyone; the printer
; step then gets a short-lived helper of its own (StartPrinterHelper), which has no drop-folder
; watcher and an empty held-jobs folder, so it never touches anyone's documents.

!define HELPER_EXE "DezozIdavaPrintHelper.exe"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define RUN_VALUE "Quira Print Helper"

Var HelperAddr       ; where the helper listens: QUIRA_IPP_ADDR, else 127.0.0.1:8631
Var PrinterHelper    ; the process handle of StartPrinterHelper's helper, or 0

; Ends every running helper (every user's) and waits until its file can be replaced.
!macro STOP_HELPER_FUNCTION PREFIX
Function ${PREFIX}StopHelper
  Push $0
  Push $1
  Push $2
  nsExec::ExecToStack '"$SYSDIR\taskkill.exe" /F /IM ${HELPER_EXE}'
  Pop $0
  Pop $1
  ${If} ${FileExists} "$INSTDIR\bin\${HELPER_EXE}"
    ; A killed process lets go of its executable shortly after; wait for it, up to 20 s.
    StrCpy $2 0
    ${Do}
      ClearErrors
      FileOpen $1 "$INSTDIR\bin\${HELPER_EXE}" a
      ${IfNot} ${Errors}
        FileClose $1
        ${Break}
      ${EndIf}
      IntOp $2 $2 + 1
      ${If} $2 >= 80
        ${Break}
      ${EndIf}
      Sleep 250
    ${Loop}
  ${EndIf}
  Pop $2
  Pop $1
  Pop $0
FunctionEnd
!macroend
!insertmacro STOP_HELPER_FUNCTION ""
!insertmacro STOP_HELPER_FUNCTION "un."

; The address goes onto the program's command lines: only host:port characters pass, anything
; else gives the default.
Function ReadHelperAddr
  Push $0
  Push $1
  Push $2
  Push $3
  ReadEnvStr $HelperAddr QUIRA_IPP_ADDR
  StrCpy $1 0
  ${Do}
    StrCpy $0 $HelperAddr 1 $1
    ${If} $0 == ""
      ${Break}
    ${EndIf}
    StrCpy $2 0
    ${Do}
      StrCpy $3 "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.:-[]" 1 $2
      ${If} $3 == ""
        StrCpy $HelperAddr ""
        ${Break}
      ${EndIf}
      ${If} $3 S== $0
        ${Break}
      ${EndIf}
      IntOp $2 $2 + 1
    ${Loop}
    IntOp $1 $1 + 1
  ${Loop}
  ${If} $HelperAddr == ""
    StrCpy $HelperAddr "127.0.0.1:8631"
  ${EndIf}
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; 1 on the stack when this installer runs where no user is signed in (session 0).
Function InServiceSession
  Push $0
  Push $1
  System::Call 'kernel32::GetCurrentProcessId() i .r0'
  System::Call 'kernel32::ProcessIdToSessionId(i r0, *i .r1) i .r0'
  ${If} $0 <> 0
  ${AndIf} $1 = 0
    StrCpy $0 1
  ${Else}
    StrCpy $0 0
  ${EndIf}
  Pop $1
  Exch $0
FunctionEnd

; Starts the helper for the installing user, unelevated, through Explorer.
Function StartUserHelper
  Exec '"$WINDIR\explorer.exe" "$INSTDIR\bin\${HELPER_EXE}"'
FunctionEnd

; Starts a helper for the printer step alone (see above); StopPrinterHelper ends it.
Function StartPrinterHelper
  Push $0
  Push $1
  Push $2
  CreateDirectory "$PLUGINSDIR\held"
  System::Call 'kernel32::SetEnvironmentVariableW(w "QUIRA_PENDING_DIR", w "$PLUGINSDIR\held")'
  ; STARTUPINFOW (104 bytes, cb first, the rest zero) and PROCESS_INFORMATION (24 bytes).
  System::Alloc 104
  Pop $0
  System::Call '*$0(i 104)'
  System::Alloc 24
  Pop $1
  System::Call 'kernel32::CreateProcessW(w "$INSTDIR\bin\${HELPER_EXE}", w `"$INSTDIR\bin\${HELPER_EXE}" serve --no-watch --addr $HelperAddr`, p 0, p 0, i 0, i 0x08000000, p 0, w "$INSTDIR\bin", p r0, p r1) i .r2'
  ${If} $2 <> 0
    System::Call '*$1(p .s, p .r2)'
    Pop $PrinterHelper
    System::Call 'kernel32::CloseHandle(p r2)'
  ${Else}
    StrCpy $PrinterHelper 0
  ${EndIf}
  System::Free $0
  System::Free $1
  System::Call 'kernel32::SetEnvironmentVariableW(w "QUIRA_PENDING_DIR", p 0)'
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

Function StopPrinterHelper
  ${If} $PrinterHelper != 0
    System::Call 'kernel32::TerminateProcess(p $PrinterHelper, i 1)'
    System::Call 'kernel32::WaitForSingleObject(p $PrinterHelper, i 10000)'
    System::Call 'kernel32::CloseHandle(p $PrinterHelper)'
    StrCpy $PrinterHelper 0
  ${EndIf}
FunctionEnd

; 1 on the stack once the helper answers the way Windows asks a printer (ipp-selftest),
; polled for up to 20 s; else 0.
Function WaitForHelper
  Push $0
  Push $1
  Push $2
  StrCpy $2 0
  ${Do}
    nsExec::ExecToStack '"$INSTDIR\bin\dezoz-idava.exe" ipp-selftest --addr $HelperAddr'
    Pop $0
    Pop $1
    ${If} $0 == 0
      StrCpy $0 1
      ${Break}
    ${EndIf}
    IntOp $2 $2 + 1
    ${If} $2 >= 40
      StrCpy $0 0
      ${Break}
    ${EndIf}
    Sleep 500
  ${Loop}
  Pop $2
  Pop $1
  Exch $0
FunctionEnd
