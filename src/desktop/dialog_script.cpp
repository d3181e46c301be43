/*
 * Assembles the PowerShell program behind every sign-in dialog. The fixed body reads the dialog
 * kind and two Base64 texts from the environment, lays out one fixed-width Windows Forms window
 * for that kind using a running vertical position, and waits for it to close. The button or link
 * pressed sets a word. The script then prints that word, and for submitting buttons each field's
 * text follows, Base64-encoded and joined with "|". parseDialogOutput can split that line safely
 * because the Base64 alphabet has no "|". Closing the window any other way leaves the word cancel.
 */
#include "desktop/dialog_script.h"

#include "platform/powershell.h"

namespace desktop {

namespace {

// The form: title, 540 wide, centred, on top, fixed border, Segoe UI 9. A running position
// starts at 12; the message takes 78, each field 30, the login link 24, the paste dialog's
// top button 40, then 8 before the button row; the window is the row's position plus 75 high.
constexpr const char* kBody = R"PS(
$ErrorActionPreference = 'Stop'
Add-Type -AssemblyName System.Windows.Forms
Add-Type -AssemblyName System.Drawing
[System.Windows.Forms.Application]::EnableVisualStyles()
function Dec([string]$v) {
  if ([string]::IsNullOrEmpty($v)) { return '' }
  return [System.Text.Encoding]::UTF8.GetString([System.Convert]::FromBase64String($v))
}
function Enc([string]$s) { return [System.Convert]::ToBase64String([System.Text.Encoding]::UTF8.GetBytes($s)) }
function Open-Portal { try { Start-Process $portalUrl } catch { } }
$kind = [string]$env:QUIRA_DLG_KIND
$msg = Dec $env:QUIRA_DLG_MSG
$email = Dec $env:QUIRA_DLG_EMAIL
$script:clicked = 'cancel'
$f = New-Object System.Windows.Forms.Form
$f.Text = 'Quira TimeStamp PDF'
$f.Width = 540
$f.StartPosition = [System.Windows.Forms.FormStartPosition]::CenterScreen
$f.TopMost = $true
$f.FormBorderStyle = [System.Windows.Forms.FormBorderStyle]::FixedDialog
$f.MinimizeBox = $false
$f.MaximizeBox = $false
$f.Font = New-Object System.Drawing.Font('Segoe UI', 9)
$script:y = 12
$label = New-Object System.Windows.Forms.Label
$label.Left = 15; $label.Top = $script:y; $label.Width = 495; $label.Height = 72; $label.Text = $msg
$f.Controls.Add($label)
$script:y += 78
function Add-Field([string]$text, [bool]$hidden, [string]$value) {
  $l = New-Object System.Windows.Forms.Label
  $l.Left = 15; $l.Top = $script:y + 3; $l.Width = 150; $l.Text = $text
  $f.Controls.Add($l)
  $t = New-Object System.Windows.Forms.TextBox
  $t.Left = 170; $t.Top = $script:y; $t.Width = 340
  if ($hidden) { $t.UseSystemPasswordChar = $true }
  if ($value) { $t.Text = $value }
  $f.Controls.Add($t)
  $script:y += 30
  return $t
}
function Add-Button([string]$text, [int]$left, [int]$width, [string]$word) {
  $b = New-Object System.Windows.Forms.Button
  $b.Text = $text; $b.Left = $left; $b.Top = $script:y; $b.Width = $width; $b.Height = 28; $b.Tag = $word
  $b.add_Click({ param($s, $e) $script:clicked = [string]$s.Tag; $f.Close() })
  $f.Controls.Add($b)
  return $b
}
function Finish-Row($accept, $cancel) {
  $f.AcceptButton = $accept
  $f.CancelButton = $cancel
  $f.Width = 540
  $f.Height = $script:y + 75
}
switch ($kind) {
  'login' {
    $e1 = Add-Field 'Email' $false $email
    $p1 = Add-Field 'Password' $true ''
    $c1 = Add-Field '2FA code (if enabled)' $false ''
    $link = New-Object System.Windows.Forms.LinkLabel
    $link.Text = 'Forgot password?'; $link.Left = 170; $link.Top = $script:y; $link.Width = 200
    $link.add_LinkClicked({ $script:clicked = 'forgot'; $f.Close() })
    $f.Controls.Add($link)
    $script:y += 24
    $script:y += 8
    $ok = Add-Button 'Sign in' 15 100 'login'
    [void](Add-Button 'Create account' 125 120 'create')
    [void](Add-Button 'Paste key' 255 100 'paste')
    $no = Add-Button 'Cancel' 410 100 'cancel'
    Finish-Row $ok $no
    if ($email) { $f.add_Shown({ $p1.Focus() }) }
  }
  'forgot' {
    $e1 = Add-Field 'Email' $false $email
    $script:y += 8
    $ok = Add-Button 'Send code' 15 100 'send'
    $no = Add-Button 'Back' 410 100 'cancel'
    Finish-Row $ok $no
  }
  'reset' {
    $c1 = Add-Field 'Code from the email' $false ''
    $p1 = Add-Field 'New password' $true ''
    $p2 = Add-Field 'Confirm new password' $true ''
    $script:y += 8
    $ok = Add-Button 'Reset password' 15 130 'reset'
    [void](Add-Button 'Send a new code' 155 130 'resend')
    $no = Add-Button 'Cancel' 410 100 'cancel'
    Finish-Row $ok $no
  }
  'unavail' {
    $script:y += 8
    $ok = Add-Button ('Open ' + $portalHost) 15 200 'open'
    $no = Add-Button 'Back' 410 100 'cancel'
    Finish-Row $ok $no
  }
  'create' {
    $n1 = Add-Field 'Your name' $false ''
    $e1 = Add-Field 'Email' $false $email
    $p1 = Add-Field 'Password' $true ''
    $p2 = Add-Field 'Confirm password' $true ''
    $script:y += 8
    $ok = Add-Button 'Create account' 15 130 'create'
    $no = Add-Button 'Back' 410 100 'cancel'
    Finish-Row $ok $no
  }
  'code' {
    $c1 = Add-Field 'Code from the email' $false ''
    $script:y += 8
    $ok = Add-Button 'Verify' 15 100 'verify'
    [void](Add-Button 'Send a new code' 125 130 'resend')
    $no = Add-Button 'Cancel' 410 100 'cancel'
    Finish-Row $ok $no
  }
  'paste' {
    $top = New-Object System.Windows.Forms.Button
    $top.Text = 'Open ' + $portalHost; $top.Left = 15; $top.Top = $script:y; $top.Width = 200; $top.Height = 28
    $top.add_Click({ Open-Portal })
    $f.Controls.Add($top)
    $script:y += 40
    $k1 = Add-Field 'rArezu- key' $true ''
    $script:y += 8
    $ok = Add-Button 'Save key' 15 100 'paste'
    $no = Add-Button 'Back' 410 100 'cancel'
    Finish-Row $ok $no
  }
  default { Write-Output 'cancel'; exit 0 }
}
[void]$f.ShowDialog()
$w = $script:clicked
$line = 'cancel'
switch ($kind) {
  'login' {
    if ($w -eq 'login') { $line = 'login|' + (Enc $e1.Text) + '|' + (Enc $p1.Text) + '|' + (Enc $c1.Text) }
    elseif ($w -eq 'forgot') { $line = 'forgot|' + (Enc $e1.Text) }
    elseif ($w -eq 'create' -or $w -eq 'paste') { $line = $w }
  }
  'forgot' { if ($w -eq 'send') { $line = 'send|' + (Enc $e1.Text) } }
  'reset' {
    if ($w -eq 'reset') { $line = 'reset|' + (Enc $c1.Text) + '|' + (Enc $p1.Text) + '|' + (Enc $p2.Text) }
    elseif ($w -eq 'resend') { $line = 'resend' }
  }
  'unavail' { if ($w -eq 'open') { Open-Portal } }
  'create' {
    if ($w -eq 'create') {
      $line = 'create|' + (Enc $n1.Text) + '|' + (Enc $e1.Text) + '|' + (Enc $p1.Text) + '|' + (Enc $p2.Text)
    }
  }
  'code' {
    if ($w -eq 'verify') { $line = 'verify|' + (Enc $c1.Text) }
    elseif ($w -eq 'resend') { $line = 'resend' }
  }
  'paste' { if ($w -eq 'paste') { $line = 'paste|' + (Enc $k1.Text) } }
}
Write-Output $line
)PS";

}  // namespace

// Only the portal address and host enter the script text, through psSingleQuoted; the dialog
// message and email arrive at run time in environment variables, so the script text depends only
// on the portal. In the body, an unknown kind prints cancel and exits with status 0 before any
// window is built. The unavail dialog opens the portal itself and still prints cancel. Login's
// Create account and Paste key buttons print their bare word with no fields. The paste dialog's
// top button opens the portal without closing the form, so it sets no word.
std::string buildDialogScript(const std::string& portalURL, const std::string& portalHost) {
  // The raw-string body begins with a line break, which ends this $portalHost line; both
  // assignments come first so that Open-Portal and the Open buttons find them. In the body, Dec
  // returns an empty text for an empty or missing variable. The window height is the button row's
  // position plus 75: a login form places its row at 12 + 78 + 3 × 30 + 24 + 8 = 212, so the
  // window is 287 high.
  return "$portalUrl = " + platform::psSingleQuoted(portalURL) +
         "\n$portalHost = " + platform::psSingleQuoted(portalHost) + kBody;
}

}  // namespace desktop
