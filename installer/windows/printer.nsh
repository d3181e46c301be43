; The printer: added by the program (install-printer runs the shipped install-printer.ps1,
; which adds it through Windows' IPP class driver while the helper answers), removed by the
; same script with -Uninstall. Whether it exists is asked of the print spooler itself, not
; taken from an exit code: a PowerShell that does nothing and exits 0 must not pass for a
; printer.

!define PRINTER "Quira Timestamping"  ; the name install-printer.ps1 gives it

Var PrinterState   ; "added", "present" (there before) or "failed"
Var PrinterOutput  ; what install-printer printed when it failed

!macro PRINTER_EXISTS_FUNCTION PREFIX
; 1 on the stack when the spooler knows the printer, else 0.
Function ${PREFIX}PrinterExists
  Push $0
  Push $1
  System::Call 'winspool.drv::OpenPrinterW(w "${PRINTER}", *p .r1, p 0) i .r0'
  ${If} $0 <> 0
    System::Call 'winspool.drv::ClosePrinter(p r1)'
    StrCpy $0 1
  ${EndIf}
  Pop $1
  Exch $0
FunctionEnd
!macroend
!insertmacro PRINTER_EXISTS_FUNCTION ""
!insertmacro PRINTER_EXISTS_FUNCTION "un."

; Adds the printer unless it is there; the helper must be answering at $HelperAddr.
Function AddPrinter
  Push $0
  Push $1
  Call PrinterExists
  Pop $0
  ${If} $0 == 1
    StrCpy $PrinterState "present"
    ${Log} "printer: '${PRINTER}' is already installed"
  ${Else}
    nsExec::ExecToStack /TIMEOUT=180000 '"$INSTDIR\bin\dezoz-idava.exe" install-printer'
    Pop $0
    Pop $PrinterOutput
    Call PrinterExists
    Pop $1
    ${If} $1 == 1
      StrCpy $PrinterState "added"
      ${Log} "printer: added '${PRINTER}'"
    ${Else}
      StrCpy $PrinterState "failed"
      ${Log} "printer: '${PRINTER}' was not added (install-printer exit code $0): $PrinterOutput"
      ${Log} "printer: add it later in an administrator console while the helper runs: $\"$INSTDIR\bin\dezoz-idava.exe$\" install-printer"
    ${EndIf}
  ${EndIf}
  Pop $1
  Pop $0
FunctionEnd

Function un.RemovePrinter
  Push $0
  Push $1
  Call un.PrinterExists
  Pop $0
  ${If} $0 == 1
    nsExec::ExecToStack /TIMEOUT=120000 '"$SYSDIR\WindowsPowerShell\v1.0\powershell.exe" -NoProfile -ExecutionPolicy Bypass -File "$INSTDIR\scripts\install-printer.ps1" -Uninstall'
    Pop $0
    Pop $1
    Call un.PrinterExists
    Pop $0
    ${If} $0 == 1
      ${Log} "uninstall: the printer '${PRINTER}' could not be removed: $1"
    ${Else}
      ${Log} "uninstall: removed the printer '${PRINTER}'"
    ${EndIf}
  ${EndIf}
  Pop $1
  Pop $0
FunctionEnd

; Shown only when the printer could not be added: what still works, and what to run later.
Function PrinterPageShow
  ${If} $PrinterState != "failed"
    Abort
  ${EndIf}
  !insertmacro MUI_HEADER_TEXT "The printer was not added" "Everything else is installed."
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateLabel} 0 0 100% 40u "Windows did not add the printer $\"${PRINTER}$\". You can still stamp PDF files: drop them into %ProgramData%\Quira\spool\fallback, or run dezoz-idava.exe stamp FILE.pdf.$\r$\n$\r$\nTo add the printer later, run this in an administrator console while the print helper runs (it starts when you sign in to Windows):"
  Pop $0
  ${NSD_CreateText} 0 44u 100% 12u "$\"$INSTDIR\bin\dezoz-idava.exe$\" install-printer"
  Pop $0
  SendMessage $0 ${EM_SETREADONLY} 1 0
  ${NSD_CreateLabel} 0 62u 100% 10u "What Windows answered:"
  Pop $0
  nsDialogs::CreateControl EDIT ${DEFAULT_STYLES}|${WS_VSCROLL}|${ES_MULTILINE}|${ES_READONLY} ${__NSD_Text_EXSTYLE} 0 74u 100% 60u "$PrinterOutput"
  Pop $0
  nsDialogs::Show
FunctionEnd
