/*
 * Decides where a stamped print is saved: a PDF file name derived from the job title, a starting
 * folder, and the path the user picks in a Windows save dialog drawn by a hidden PowerShell.
 * askSaveTarget drives the rest. It builds the name and folder, then runs nativeSaveDialog, which
 * passes both as base64 environment variables to saveDialogScript and reads the answer back
 * through parseSaveDialogOutput. It then forces a .pdf ending with ensurePDFExt and hands the
 * chosen folder to the settings callback. A dialog that cannot run falls back to the default
 * folder, and only an explicit cancel stops the save.
 */
#include "desktop/saveas.h"

#include <fmt/format.h>

#include <string_view>

#include "base/paths.h"
#include "base/quote.h"
#include "base/text.h"
#include "desktop/base64.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/powershell.h"
#include "platform/process.h"
#include "platform/system.h"

namespace desktop {

namespace {

// Counted in decoded code points, not bytes, so the cut never splits a multibyte character.
constexpr size_t kMaxNameRunes = 120;

// The last element of a slash-separated path: "." for nothing, "/" for slashes only.
std::string lastElement(std::string p) {
  // Example: "a/b//" loses its trailing slashes to become "a/b", then gives "b". "///" shrinks to
  // "/" and is returned as is.
  if (p.empty()) return ".";
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  if (p == "/") return p;
  if (const size_t slash = p.rfind('/'); slash != std::string::npos) p = p.substr(slash + 1);
  return p.empty() ? "/" : p;
}

bool isDir(const std::string& p) {
  // An empty path is false without a status call, and a status error also reads as not a
  // directory.
  if (p.empty()) return false;
  auto st = platform::fileStatus(p);
  return st && st->isDir;
}

// Yes unless the path is known not to exist.
bool mayExist(const std::string& p) {
  // Any status error other than not-exist, such as a permission error, counts as existing, so
  // ensurePDFExt never picks a name it could not check.
  auto st = platform::fileStatus(p);
  return st || !platform::isNotExistError(st.error());
}

}  // namespace

// Example: "C:\docs\Q3: plan.docx". Backslashes become slashes, so lastElement gives "Q3:
// plan.docx". ".docx" is dropped as an extension, the colon becomes "-", and the result is "Q3-
// plan.pdf".
std::string saveNameFromTitle(const std::string& title, std::chrono::system_clock::time_point now) {
  std::string name = base::trimSpace(title);
  // Each of the three prefixes is removed at most once, in order. The check runs after trimming,
  // so leading spaces cannot hide a prefix.
  for (const char* prefix : {"Microsoft Word - ", "Microsoft Excel - ", "Microsoft PowerPoint - "}) {
    if (base::hasPrefix(name, prefix)) name.erase(0, std::char_traits<char>::length(prefix));
  }
  for (char& c : name) {
    // Backslashes become slashes so that lastElement also drops Windows-style folders.
    if (c == '\\') c = '/';
  }
  name = lastElement(name);
  // Only the last dot counts. It is cut only when it begins a tail of at most 6 bytes with no
  // space: "x.tar.gz" becomes "x.tar", while "notes.final draft" is kept whole.
  if (const size_t dot = name.rfind('.'); dot != std::string::npos) {
    const std::string ext = name.substr(dot);
    if (ext.size() <= 6 && ext.find(' ') == std::string::npos) name.erase(dot);
  }
  std::string clean;
  size_t runes = 0;
  // The loop ends after kMaxNameRunes code points. Advancing i by the rune's length copies each
  // multibyte character whole.
  for (size_t i = 0; i < name.size() && runes < kMaxNameRunes; ++runes) {
    const base::Rune r = base::decodeRune(name, i);
    const std::string_view bad = "<>:\"/\\|?*";
    // Control characters and the ASCII characters forbidden in Windows file names each become "-".
    // Code points from 0x80 up pass through unchanged.
    if (r.cp < 0x20 || (r.cp < 0x80 && bad.find(static_cast<char>(r.cp)) != std::string_view::npos)) {
      clean += '-';
    } else {
      clean.append(name, i, r.len);
    }
    i += r.len;
  }
  // Trimmed again because the length cut or the prefix removal can leave spaces at the ends.
  // Trailing dots are removed after that, so a space just before them stays.
  clean = base::trimSpace(clean);
  while (!clean.empty() && clean.back() == '.') clean.pop_back();
  // A title that cleans to nothing or to a lone "-" gets a name from the local time of now
  // instead: zero-padded year-month-day, then hour, minute and second run together.
  if (clean.empty() || clean == "-") {
    const platform::LocalTime t = platform::localTime(now);
    return fmt::format("Printed {:04}-{:02}-{:02} {:02}{:02}{:02}.pdf", t.year, t.month, t.day, t.hour, t.minute,
                       t.second);
  }
  return clean + ".pdf";
}

// Tried in order: the remembered folder if it is a directory, then the preferred one if it is a
// directory, then the non-empty default output folder, then home. If all of these fail, the result
// is an empty string.
std::string saveStartDir(const std::string& preferred, const SavePlaces& places) {
  if (places.lastSaveDir) {
    if (std::string last = places.lastSaveDir(); isDir(last)) return last;
  }
  if (isDir(preferred)) return preferred;
  if (places.defaultOutDir) {
    if (auto out = places.defaultOutDir(); out && !out->empty()) {
      (void)platform::mkdirAll(*out, 0700);
      return *out;
    }
  }
  auto home = platform::homeDir();
  return home ? *home : "";
}

// A path already ending in ".pdf" in any letter case is returned unchanged. Otherwise "out"
// becomes "out.pdf", or the first of "out-2.pdf" through "out-998.pdf" known not to exist.
// "out-999.pdf" is returned unchecked when all of those may exist.
std::string ensurePDFExt(const std::string& path) {
  // The dot must come after the last separator of either kind, so "dir.pdf/report" still gets an
  // extension.
  const size_t sep = path.find_last_of("/\\");
  const size_t dot = path.rfind('.');
  if (dot != std::string::npos && (sep == std::string::npos || dot > sep) &&
      base::asciiLower(path.substr(dot)) == ".pdf") {
    return path;
  }
  if (const std::string plain = path + ".pdf"; !mayExist(plain)) return plain;
  for (int n = 2; n <= 998; ++n) {
    if (std::string c = fmt::format("{}-{}.pdf", path, n); !mayExist(c)) return c;
  }
  return fmt::format("{}-999.pdf", path);
}

// The dialog is parented to an invisible, topmost 1x1 form that is shown and activated first, so
// it opens in front of other windows. Inputs arrive base64-encoded, and Dec turns an unset or
// empty variable into "". The chosen path goes back base64-encoded after "ok|" so any character
// survives standard output.
std::string saveDialogScript() {
  return "$ErrorActionPreference = 'Stop'\n"
         "Add-Type -AssemblyName System.Windows.Forms\n"
         "Add-Type -AssemblyName System.Drawing\n"
         "[System.Windows.Forms.Application]::EnableVisualStyles()\n"
         "function Dec($v) { if ([string]::IsNullOrEmpty($v)) { return '' }; "
         "return [System.Text.Encoding]::UTF8.GetString([System.Convert]::FromBase64String($v)) }\n"
         "$d = New-Object System.Windows.Forms.SaveFileDialog\n"
         "$d.Title = 'Save timestamped print as'\n"
         "$d.Filter = 'PDF files (*.pdf)|*.pdf'\n"
         "$d.DefaultExt = 'pdf'\n"
         "$d.AddExtension = $true\n"
         "$d.OverwritePrompt = $true\n"
         "$d.CheckPathExists = $true\n"
         "$d.InitialDirectory = Dec $env:QUIRA_SAVE_DIR\n"
         "$d.FileName = Dec $env:QUIRA_SAVE_NAME\n"
         "$o = New-Object System.Windows.Forms.Form\n"
         "$o.TopMost = $true\n"
         "$o.ShowInTaskbar = $false\n"
         "$o.FormBorderStyle = [System.Windows.Forms.FormBorderStyle]::None\n"
         "$o.StartPosition = [System.Windows.Forms.FormStartPosition]::CenterScreen\n"
         "$o.Size = New-Object System.Drawing.Size(1, 1)\n"
         "$o.Opacity = 0\n"
         "$o.Show()\n"
         "$o.Activate()\n"
         "$r = $d.ShowDialog($o)\n"
         "$o.Close()\n"
         "if ($r -eq [System.Windows.Forms.DialogResult]::OK) {\n"
         "  Write-Output ('ok|' + "
         "[System.Convert]::ToBase64String([System.Text.Encoding]::UTF8.GetBytes($d.FileName)))\n"
         "} else {\n"
         "  Write-Output 'cancel'\n"
         "}\n";
}

base::Result<std::optional<std::string>> parseSaveDialogOutput(const std::string& out) {
  // Trimming removes the newline that Write-Output adds. "cancel" gives an empty optional. "ok|"
  // followed by base64 that decodes to a non-empty path gives that path. A bad or empty decode,
  // and any other output, is an error.
  const std::string t = base::trimSpace(out);
  if (t == "cancel") return std::optional<std::string>();
  if (base::hasPrefix(t, "ok|")) {
    auto path = base64Decode(t.substr(3));
    if (!path || path->empty()) return base::Error("bad dialog output");
    return std::optional<std::string>(*path);
  }
  return base::Error("unexpected dialog output");
}

base::Result<std::optional<std::string>> nativeSaveDialog(const std::string& defaultName, const std::string& dir) {
  // -STA is needed by the Windows Forms dialog. The name and folder travel only in environment
  // variables, so they never become script text.
  auto r = platform::runPowerShellHidden(
      {"-NoProfile", "-NonInteractive", "-STA", "-ExecutionPolicy", "Bypass", "-WindowStyle", "Hidden"},
      saveDialogScript(), {{"QUIRA_SAVE_NAME", base64Encode(defaultName)}, {"QUIRA_SAVE_DIR", base64Encode(dir)}});
  if (!r) return base::errorf("{}: ", r.error());
  // A nonzero exit, for example from a script error under ErrorActionPreference 'Stop', becomes an
  // error carrying the trimmed standard error.
  if (r->exitCode != 0) return base::errorf("exit status {}: {}", r->exitCode, base::trimSpace(r->err));
  return parseSaveDialogOutput(r->out);
}

// Returns {path, true} when a file was chosen and {"", false} on cancel. It returns {"", true}
// when no dialog could be shown, telling the caller to use the default folder.
SaveChoice askSaveTarget(const vlog::JobLog& job, const std::string& title, const std::string& outDir,
                         const SavePlaces& places) {
  const std::string name = saveNameFromTitle(title, std::chrono::system_clock::now());
  const std::string folder = saveStartDir(outDir, places);
  // Only Windows has the dialog; elsewhere a PowerShell is rare, and its absence is normal.
  if (std::string_view(platform::osName()) != "windows" && !platform::lookPath(platform::kPowerShellExe)) {
    job.info("saveas: no Save As dialog on this system; saving to the default folder");
    return {"", true};
  }
  job.info("saveas: prompting (default name {}, folder {})", base::quote(name), base::quote(folder));
  auto chosen = nativeSaveDialog(name, folder);
  // A dialog that fails is not a cancel: the job goes on to the default folder.
  if (!chosen) {
    job.error("saveas: dialog unavailable ({}); saving to default folder", chosen.error());
    return {"", true};
  }
  if (!*chosen) return {"", false};
  // The extension rule applies to whatever the dialog returned, and the remembered folder is that
  // file's directory.
  const std::string path = ensurePDFExt(**chosen);
  if (places.setLastSaveDir) places.setLastSaveDir(base::dirName(path));
  job.info("saveas: user chose {}", base::quote(path));
  return {path, true};
}

}  // namespace desktop
