# The Quira notification-area icon (Windows PowerShell 5.1). It polls the print helper's
# GET /status, shows the number of held jobs in its tooltip and opens the queue page.
#   powershell -NoProfile -ExecutionPolicy Bypass -STA -File quira-tray.ps1 -Addr 127.0.0.1:8631
param(
  [string]$Addr = '127.0.0.1:8631',
  [int]$PollSeconds = 5
)
$ErrorActionPreference = 'Stop'
Add-Type -AssemblyName System.Windows.Forms
Add-Type -AssemblyName System.Drawing

$statusUrl = "http://$Addr/status"
$queueUrl = "http://$Addr/queue"

$icon = New-Object System.Windows.Forms.NotifyIcon
$icon.Icon = [System.Drawing.SystemIcons]::Application
$icon.Text = 'Quira Timestamping'
$icon.Visible = $true

function Open-Queue {
  Start-Process $queueUrl
}

# A tooltip holds at most 63 characters.
function Set-Tooltip([string]$text) {
  if ($text.Length -gt 63) { $text = $text.Substring(0, 60) + '...' }
  $icon.Text = $text
}

function Update-Status {
  try {
    $status = Invoke-RestMethod -Uri $statusUrl -TimeoutSec 3 -UseBasicParsing
    $held = [int]$status.count
    if ($held -gt 0) {
      $icon.Icon = [System.Drawing.SystemIcons]::Warning
      Set-Tooltip "Quira: $held held - $($status.headline)"
    } else {
      $icon.Icon = [System.Drawing.SystemIcons]::Application
      Set-Tooltip "Quira: 0 held - $($status.headline)"
    }
  } catch {
    $icon.Icon = [System.Drawing.SystemIcons]::Error
    Set-Tooltip "Quira: print helper not running at $Addr"
  }
}

$menu = New-Object System.Windows.Forms.ContextMenuStrip
$openItem = $menu.Items.Add('Open queue page')
$openItem.add_Click({ Open-Queue })
$refreshItem = $menu.Items.Add('Refresh')
$refreshItem.add_Click({ Update-Status })
[void]$menu.Items.Add('-')
$quitItem = $menu.Items.Add('Quit')
$quitItem.add_Click({
  $timer.Stop()
  $icon.Visible = $false
  $icon.Dispose()
  [System.Windows.Forms.Application]::Exit()
})
$icon.ContextMenuStrip = $menu
$icon.add_DoubleClick({ Open-Queue })

$timer = New-Object System.Windows.Forms.Timer
$timer.Interval = [Math]::Max(1, $PollSeconds) * 1000
$timer.add_Tick({ Update-Status })

Update-Status
$timer.Start()
[System.Windows.Forms.Application]::Run()
