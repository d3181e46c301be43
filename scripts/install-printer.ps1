# Adds the Quira print helper's loopback printer through Windows' own IPP class driver
# (Add-Printer -IppURL), the driver Windows uses for any IPP Everywhere printer.
# Needs administrator rights and a running helper (dezoz-idava serve), which Windows asks
# for the printer's attributes. With -Uninstall it removes the printer (and the port made
# for it, when no other printer uses that port); the uninstaller runs it so.
# Windows PowerShell 5.1; exit code 0 on success.
param(
  [string]$Name = 'Quira Timestamping',
  [string]$Addr = '127.0.0.1:8631',
  [int]$TimeoutSeconds = 60,
  [switch]$Uninstall
)
$ErrorActionPreference = 'Stop'

$identity = [Security.Principal.WindowsIdentity]::GetCurrent()
$principal = New-Object Security.Principal.WindowsPrincipal($identity)
if (-not $principal.IsInRole([Security.Principal.WindowsBuiltInRole]::Administrator)) {
  [Console]::Error.WriteLine('install-printer.ps1: administrator rights are needed (run elevated)')
  exit 1
}

if ($Uninstall) {
  $printer = Get-Printer -Name $Name -ErrorAction SilentlyContinue
  if (-not $printer) {
    Write-Output "Printer '$Name' is not installed."
    exit 0
  }
  try {
    Remove-Printer -Name $Name
  } catch {
    [Console]::Error.WriteLine("install-printer.ps1: Remove-Printer failed: $($_.Exception.Message)")
    exit 1
  }
  $port = $printer.PortName
  if ($port -and -not (Get-Printer | Where-Object { $_.PortName -eq $port })) {
    Remove-PrinterPort -Name $port -ErrorAction SilentlyContinue
  }
  Write-Output "Removed printer '$Name'"
  exit 0
}

$url = "http://$Addr/ipp/print"
if (Get-Printer -Name $Name -ErrorAction SilentlyContinue) {
  Write-Output "Printer '$Name' is already installed."
  exit 0
}

try {
  Add-Printer -Name $Name -IppURL $url
} catch {
  [Console]::Error.WriteLine("install-printer.ps1: Add-Printer failed: $($_.Exception.Message) (is the helper running at $Addr?)")
  exit 1
}

# The print spooler adds the queue in the background.
$deadline = (Get-Date).AddSeconds($TimeoutSeconds)
while (-not (Get-Printer -Name $Name -ErrorAction SilentlyContinue)) {
  if ((Get-Date) -gt $deadline) {
    [Console]::Error.WriteLine("install-printer.ps1: the printer '$Name' did not appear within $TimeoutSeconds seconds")
    exit 1
  }
  Start-Sleep -Seconds 1
}
Write-Output "Installed printer '$Name' -> $url"
