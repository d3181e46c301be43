; The setup log: one line per step in %ProgramData%\Quira\logs\setup.log, beside the
; program's own logs (UTF-16 with a byte-order mark, so Notepad reads every user name). A
; silent install says there what it did and what it could not do; the install page shows the
; same lines.
;   ${Log} "text"

!include FileFunc.nsh

!macro LOG_FUNCTION PREFIX
Function ${PREFIX}Log
  Exch $R9
  Push $R8
  Push $0
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  Push $6
  DetailPrint "$R9"
  CreateDirectory "$APPDATA\Quira\logs"
  ClearErrors
  ${IfNot} ${FileExists} "$APPDATA\Quira\logs\setup.log"
    FileOpen $R8 "$APPDATA\Quira\logs\setup.log" w
    ${IfNot} ${Errors}
      FileWriteUTF16LE /BOM $R8 ""
    ${EndIf}
  ${Else}
    FileOpen $R8 "$APPDATA\Quira\logs\setup.log" a
    ${IfNot} ${Errors}
      FileSeek $R8 0 END
    ${EndIf}
  ${EndIf}
  ${IfNot} ${Errors}
    ${GetTime} "" "L" $0 $1 $2 $3 $4 $5 $6
    FileWriteUTF16LE $R8 "$2-$1-$0 $4:$5:$6 $R9$\r$\n"
    FileClose $R8
  ${EndIf}
  Pop $6
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
  Pop $R8
  Pop $R9
FunctionEnd
!macroend

!insertmacro LOG_FUNCTION ""
!insertmacro LOG_FUNCTION "un."

!macro LOG TEXT
  Push `${TEXT}`
  !ifdef __UNINSTALL__
    Call un.Log
  !else
    Call Log
  !endif
!macroend
!define Log "!insertmacro LOG"
