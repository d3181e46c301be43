; setup.exe: installs dezoz-idava for every user of the machine (Program Files, elevated),
; starts its print helper at every logon and now, adds the printer, and offers the account
; pages; the uninstaller removes what it made and keeps every user's documents and settings.
; Built by scripts/windows-installer:
;   makensis -DVERSION=0.3.6 -DVERSION4=0.3.6.0 -DSTAGE=folder -DOUTFILE=setup.exe setup.nsi
; STAGE holds bin\ (the program and its print-helper copy), scripts\ and README.txt, the
; layout the program expects: scripts are found from the executable's folder.
;
; Silent: setup.exe /S [/KEYFILE=path] [/NOSTART] [/D=folder]
;   /KEYFILE saves the key in that file as the installing user's signing key;
;   /NOSTART starts no helper now (each user's starts at their next logon).
; Exit code 0 once the program is installed; %ProgramData%\Quira\logs\setup.log says what
; was done and what was not (a printer Windows would not add, a key that was refused).

Unicode true
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!ifndef VERSION
  !error "VERSION is required"
!endif
!ifndef VERSION4
  !error "VERSION4 (the version in four numbers) is required"
!endif
!ifndef STAGE
  !error "STAGE (the folder with bin, scripts and README.txt) is required"
!endif
!ifndef OUTFILE
  !error "OUTFILE is required"
!endif

!define PRODUCT "Quira Timestamping"
!define PUBLISHER "Quira"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\dezoz-idava"
!define RESULTS_FOLDER "Quira Timestamps"  ; under each user's Documents

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
BrandingText "${PRODUCT} ${VERSION}"
VIProductVersion "${VERSION4}"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${PUBLISHER}"

!ifdef SIGN_UNINSTALLER
  ; The uninstaller is made inside makensis: signed there, before it is packed.
  !uninstfinalize '"${SIGN_UNINSTALLER}" "%1"'
!endif

!include LogicLib.nsh
!include FileFunc.nsh
!include x64.nsh
!include MUI2.nsh
!include nsDialogs.nsh
!include WinMessages.nsh

Var Upgrade        ; 1 when an earlier install is being replaced in place
Var OldVersion
Var KeyFile        ; /KEYFILE=
Var NoStart        ; 1 with /NOSTART, or when no user is signed in (session 0)
Var PrintingUser   ; the installing user, whose key the account pages save
Var HelperState    ; "running", "not answering" or "not started"
Var FinishText

!include "log.nsh"
!include "helper.nsh"
!include "printer.nsh"
!include "account.nsh"
!include "account_pages.nsh"

; ---------------------------------------------------------------------------------------
; Pages

!define MUI_ICON "${NSISDIR}\Contrib\Graphics\Icons\modern-install.ico"
!define MUI_UNICON "${NSISDIR}\Contrib\Graphics\Icons\modern-uninstall.ico"

!define MUI_WELCOMEPAGE_TEXT "This installs ${PRODUCT} ${VERSION} for every user of this computer: the dezoz-idava program, its print helper (started at every sign-in), and the printer $\"${PRINTER}$\". Whatever you print to it is given a trusted timestamp; only the document's digest leaves this computer.$\r$\n$\r$\nAfterwards you can sign in to your Quira account, create one, or paste a signing key."
!insertmacro MUI_PAGE_WELCOME
!define MUI_PAGE_CUSTOMFUNCTION_PRE DirectoryPre
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
Page custom PrinterPageShow
Page custom AccountChoiceShow AccountChoiceLeave
Page custom SignInShow SignInLeave
Page custom RegisterShow RegisterLeave
Page custom CodeShow CodeLeave
Page custom PasteKeyShow PasteKeyLeave
!define MUI_PAGE_CUSTOMFUNCTION_PRE FinishPre
!define MUI_FINISHPAGE_TITLE "${PRODUCT} is installed"
!define MUI_FINISHPAGE_TEXT "$FinishText"
!define MUI_FINISHPAGE_TEXT_LARGE
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!define MUI_FINISHPAGE_TITLE "${PRODUCT} is removed"
!define MUI_FINISHPAGE_TEXT "The program, its printer, its start at sign-in and its Start-menu entries are removed.$\r$\n$\r$\nKept for every user: the stamped documents (Documents\${RESULTS_FOLDER}), the held print jobs, the settings and the signing key. Delete them by hand if you no longer want them."
!insertmacro MUI_UNPAGE_FINISH

!insertmacro MUI_LANGUAGE "English"

Function DirectoryPre
  ${If} $Upgrade == 1
    Abort  ; an upgrade stays where the earlier install is
  ${EndIf}
FunctionEnd

Function FinishPre
  StrCpy $FinishText "${PRODUCT} ${VERSION} is installed in $INSTDIR.$\r$\n$\r$\n"
  ${If} $HelperState == "running"
    StrCpy $FinishText "$FinishText- The print helper is running; it starts at every sign-in.$\r$\n"
  ${Else}
    StrCpy $FinishText "$FinishText- The print helper starts at every sign-in.$\r$\n"
  ${EndIf}
  ${If} $PrinterState == "failed"
    StrCpy $FinishText "$FinishText- The printer was not added: run $\"dezoz-idava.exe install-printer$\" as administrator later.$\r$\n"
  ${Else}
    StrCpy $FinishText "$FinishText- Print to $\"${PRINTER}$\" to stamp a document; the results go to Documents\${RESULTS_FOLDER}.$\r$\n"
  ${EndIf}
  ${If} $AccountSummary != ""
    StrCpy $FinishText "$FinishText- $AccountSummary$\r$\n"
  ${EndIf}
  StrCpy $FinishText "$FinishText$\r$\nThe Start menu has the held print jobs, the stamped documents and the uninstaller."
FunctionEnd

; ---------------------------------------------------------------------------------------
; Install

; The value of /KEYFILE= in the parameters, or empty: /KEYFILE=path (up to the next " /"),
; "/KEYFILE=path" or /KEYFILE="path". Apostrophes are letters here (a path may hold them),
; which GetOptions would take for quotes.
;   Push PARAMETERS / Call KeyFileOption / Pop VALUE
Function KeyFileOption
  Exch $R0
  Push $R1
  Push $R2
  Push $R3
  StrCpy $R1 0
  StrCpy $R3 ""
  ${Do}
    StrCpy $R2 $R0 9 $R1
    ${If} $R2 == ""
      StrCpy $R0 ""
      ${Break}
    ${EndIf}
    ${If} $R2 == "/KEYFILE="
      ; What closes the value: the quote that opened it, or the next option.
      IntOp $R2 $R1 - 1
      ${If} $R1 > 0
        StrCpy $R2 $R0 1 $R2
      ${Else}
        StrCpy $R2 ""
      ${EndIf}
      IntOp $R1 $R1 + 9
      StrCpy $R0 $R0 "" $R1
      ${If} $R2 == '"'
        StrCpy $R3 '"'
      ${Else}
        StrCpy $R2 $R0 1
        ${If} $R2 == '"'
          StrCpy $R3 '"'
          StrCpy $R0 $R0 "" 1
        ${EndIf}
      ${EndIf}
      StrCpy $R1 0
      ${Do}
        StrCpy $R2 $R0 1 $R1
        ${If} $R2 == ""
          ${Break}
        ${EndIf}
        ; A quote ends it in either form: no path holds one.
        ${If} $R2 == '"'
          ${Break}
        ${EndIf}
        ${If} $R3 != '"'
          StrCpy $R2 $R0 2 $R1
          ${If} $R2 == " /"
            ${Break}
          ${EndIf}
        ${EndIf}
        IntOp $R1 $R1 + 1
      ${Loop}
      StrCpy $R0 $R0 $R1
      ${Do}
        StrCpy $R2 $R0 1 -1
        ${If} $R2 != " "
          ${Break}
        ${EndIf}
        StrCpy $R0 $R0 -1
      ${Loop}
      ${Break}
    ${EndIf}
    IntOp $R1 $R1 + 1
  ${Loop}
  Pop $R3
  Pop $R2
  Pop $R1
  Exch $R0
FunctionEnd

Function .onInit
  InitPluginsDir
  SetShellVarContext all
  SetRegView 64
  ${IfNot} ${RunningX64}
    MessageBox MB_ICONSTOP "${PRODUCT} needs 64-bit Windows." /SD IDOK
    SetErrorLevel 2
    Quit
  ${EndIf}
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 != "Admin"
    MessageBox MB_ICONSTOP "Installing ${PRODUCT} needs administrator rights." /SD IDOK
    SetErrorLevel 740  ; ERROR_ELEVATION_REQUIRED
    Quit
  ${EndIf}
  UserInfo::GetName
  Pop $PrintingUser

  ${GetParameters} $0
  Push $0
  Call KeyFileOption
  Pop $KeyFile
  ${If} $KeyFile != ""
    ; The program runs in another folder: a relative path is taken from here.
    System::Call 'kernel32::GetFullPathNameW(w "$KeyFile", i ${NSIS_MAX_STRLEN}, w .r1, p 0) i .r2'
    ${If} $2 <> 0
      StrCpy $KeyFile $1
    ${EndIf}
  ${EndIf}
  ClearErrors
  ${GetOptions} $0 "/NOSTART" $1
  ${IfNot} ${Errors}
    StrCpy $NoStart 1
  ${EndIf}
  Call InServiceSession
  Pop $1
  ${If} $1 == 1
    StrCpy $NoStart 1
  ${EndIf}

  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
  ${AndIf} ${FileExists} "$0\bin\dezoz-idava.exe"
    StrCpy $INSTDIR $0
    StrCpy $Upgrade 1
    ReadRegStr $OldVersion HKLM "${UNINSTALL_KEY}" "DisplayVersion"
  ${EndIf}
  Call ReadHelperAddr
FunctionEnd

Section "Install"
  SetShellVarContext all
  SetRegView 64
  ${If} $Upgrade == 1
    ${Log} "install: ${PRODUCT} ${VERSION} over $OldVersion in $INSTDIR (user $PrintingUser)"
  ${Else}
    ${Log} "install: ${PRODUCT} ${VERSION} into $INSTDIR (user $PrintingUser)"
  ${EndIf}
  ; Every running helper lets go of the files it runs from; the installing user's starts
  ; again below, the others' at their next sign-in.
  Call StopHelper

  SetOutPath "$INSTDIR\bin"
  File "${STAGE}/bin/dezoz-idava.exe"
  File "${STAGE}/bin/${HELPER_EXE}"
  SetOutPath "$INSTDIR\scripts"
  File "${STAGE}/scripts/install-printer.ps1"
  File "${STAGE}/scripts/quira-tray.ps1"
  File "${STAGE}/scripts/install-tray-startup.ps1"
  SetOutPath "$INSTDIR"
  File "${STAGE}/README.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\bin\dezoz-idava.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0

  WriteRegStr HKLM "${RUN_KEY}" "${RUN_VALUE}" '"$INSTDIR\bin\${HELPER_EXE}"'

  CreateDirectory "$SMPROGRAMS\${PRODUCT}"
  WriteINIStr "$SMPROGRAMS\${PRODUCT}\Held print jobs.url" "InternetShortcut" "URL" "http://$HelperAddr/queue"
  ; Each user's own Documents: the link keeps the variable and Windows expands it per user.
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\Stamped documents.lnk" "%USERPROFILE%\Documents\${RESULTS_FOLDER}"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\Uninstall ${PRODUCT}.lnk" "$INSTDIR\uninstall.exe"
  ${Log} "install: files, Apps & Features entry, start at every sign-in and Start-menu entries in place"

  ${If} $NoStart == 1
    StrCpy $HelperState "not started"
    Call StartPrinterHelper
  ${Else}
    CreateDirectory "$PROFILE\Documents\${RESULTS_FOLDER}"
    Call StartUserHelper
  ${EndIf}
  Call WaitForHelper
  Pop $0
  ${If} $0 == 1
    ${If} $NoStart != 1
      StrCpy $HelperState "running"
    ${EndIf}
    ${Log} "helper: answering at $HelperAddr"
  ${Else}
    ${If} $NoStart != 1
      StrCpy $HelperState "not answering"
    ${EndIf}
    ${Log} "helper: not answering at $HelperAddr"
  ${EndIf}
  Call AddPrinter
  Call StopPrinterHelper

  ${If} $KeyFile != ""
    Call AccountInit
    Push $KeyFile
    Call AccountSaveKeyFile
    ${If} $AccountSaved == 1
      StrCpy $AccountDone 1
      StrCpy $AccountSummary "The signing key $AccountMasked from $KeyFile is saved for $PrintingUser."
      ${Log} "account: signing key $AccountMasked from $KeyFile saved for $PrintingUser ($AccountResult)"
    ${Else}
      ${Log} "account: the key in $KeyFile was not saved ($AccountResult: $AccountDetail)"
    ${EndIf}
  ${EndIf}
  ${Log} "install: done"
SectionEnd

; ---------------------------------------------------------------------------------------
; Uninstall

Function un.onInit
  SetShellVarContext all
  SetRegView 64
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 != "Admin"
    MessageBox MB_ICONSTOP "Removing ${PRODUCT} needs administrator rights." /SD IDOK
    SetErrorLevel 740
    Quit
  ${EndIf}
FunctionEnd

Section "Uninstall"
  SetShellVarContext all
  SetRegView 64
  ${Log} "uninstall: ${PRODUCT} from $INSTDIR"
  ; The printer first, while its script is still there.
  Call un.RemovePrinter
  DeleteRegValue HKLM "${RUN_KEY}" "${RUN_VALUE}"
  Call un.StopHelper
  ; This user's tray start at sign-in, if `menubar --install` made one, points into the folder.
  nsExec::ExecToStack '"$INSTDIR\bin\dezoz-idava.exe" menubar --uninstall'
  Pop $0
  Pop $0

  ; Only what the installer put there: a folder the user chose may hold other files.
  Delete "$INSTDIR\bin\dezoz-idava.exe"
  Delete "$INSTDIR\bin\${HELPER_EXE}"
  RMDir "$INSTDIR\bin"
  Delete "$INSTDIR\scripts\install-printer.ps1"
  Delete "$INSTDIR\scripts\quira-tray.ps1"
  Delete "$INSTDIR\scripts\install-tray-startup.ps1"
  RMDir "$INSTDIR\scripts"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"

  Delete "$SMPROGRAMS\${PRODUCT}\Held print jobs.url"
  Delete "$SMPROGRAMS\${PRODUCT}\Stamped documents.lnk"
  Delete "$SMPROGRAMS\${PRODUCT}\Uninstall ${PRODUCT}.lnk"
  RMDir "$SMPROGRAMS\${PRODUCT}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  ${Log} "uninstall: done; kept every user's stamped documents, held jobs, settings and signing key"
SectionEnd
