# Registers the Quira tray to start at login with a shortcut in the user's Startup folder,
# or removes it with -Uninstall (Windows PowerShell 5.1). Exit code 0 on success.
#   install-tray-startup.ps1 -Addr 127.0.0.1:8631 -TrayScript C:\...\quira-tray.ps1
#   install-tray-startup.ps1 -Uninstall
param(
  [string]$Addr = '127.0.0.1:8631',
  [string]$TrayScript = '',
  [switch]$Uninstall
)
$ErrorActionPreference = 'Stop'

$startup = [Environment]::GetFolderPath('Startup')
$link = Join-Path $startup 'Quira Tray.lnk'

if ($Uninstall) {
  if (Test-Path -LiteralPath $link) { Remove-Item -LiteralPath $link -Force }
  Write-Output "Removed Startup shortcut: $link"
  exit 0
}

if (-not $TrayScript) { $TrayScript = Join-Path $PSScriptRoot 'quira-tray.ps1' }
if (-not (Test-Path -LiteralPath $TrayScript -PathType Leaf)) {
  [Console]::Error.WriteLine("tray script not found: $TrayScript")
  exit 1
}

$powershell = Join-Path $env:WINDIR 'System32\WindowsPowerShell\v1.0\powershell.exe'
New-Item -ItemType Directory -Force -Path $startup | Out-Null
$shortcut = (New-Object -ComObject WScript.Shell).CreateShortcut($link)
$shortcut.TargetPath = $powershell
$shortcut.Arguments = "-NoProfile -ExecutionPolicy Bypass -STA -WindowStyle Hidden -File `"$TrayScript`" -Addr $Addr"
$shortcut.WorkingDirectory = Split-Path -Parent $TrayScript
$shortcut.WindowStyle = 7
$shortcut.Description = 'Quira Timestamping tray - polls GET /status; a hold id is not evidence.'
$shortcut.Save()

Write-Output "Installed Startup shortcut: $link"
Write-Output 'Tray starts at next login. Run now: dezoz-idava menubar'
