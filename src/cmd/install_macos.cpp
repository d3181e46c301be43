// install-macos: two application bundles in ~/Library/pdf Services, so that the macOS print
// dialog's pdf menu hands the printed pdf to the stamp command on either channel.
#include <fmt/format.h>

#include <cstdio>
#include <string>

#include "base/flags.h"
#include "base/paths.h"
#include "base/version.h"
#include "cmd/command_table.h"
#include "cmd/commands.h"
#include "cmd/output.h"
#include "platform/dirs.h"
#include "platform/fs.h"
#include "platform/system.h"

namespace cmd {

namespace {

// Each bundle identifier is this prefix, ".print." and the channel, as in
// com.quira.dezoz-idava.print.zapier.
constexpr const char* kBundleIDPrefix = "com.quira.dezoz-idava";

struct Bundle {
  const char* name;
  const char* channel;
};
// Each entry gives a bundle folder and menu name, plus the channel its runner passes to stamp.
constexpr Bundle kBundles[] = {
    {"Timestamp with Quira", "quira"},
    {"Timestamp with Quira (Zapier)", "zapier"},
};

// Only &, < and > are replaced. The result goes into the text of a <string> element, where quotes
// need no escaping.
std::string xmlEscape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string infoPlist(const Bundle& b) {
  std::string channel = b.channel;
  // Spaces are removed because the channel becomes a component of the bundle identifier.
  std::erase(channel, ' ');
  return fmt::format(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\">\n"
      "<dict>\n"
      "\t<key>CFBundleExecutable</key>\n\t<string>runner</string>\n"
      "\t<key>CFBundleIdentifier</key>\n\t<string>{}.print.{}</string>\n"
      "\t<key>CFBundleName</key>\n\t<string>{}</string>\n"
      "\t<key>CFBundlePackageType</key>\n\t<string>APPL</string>\n"
      "\t<key>CFBundleShortVersionString</key>\n\t<string>{}</string>\n"
      "</dict>\n"
      "</plist>\n",
      kBundleIDPrefix, channel, xmlEscape(b.name), base::kVersion);
}

// One shell word that the shell takes literally, whatever the text holds: single quotes,
// each single quote inside written as '\''.
std::string shellWord(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      // A single quote cannot appear inside single quotes. This closes the quoting, adds an
      // escaped quote and reopens it, so it's becomes 'it'\''s'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// Written for macOS's bash 3.2, where "$@" with no arguments trips `set -u`.
std::string runnerScript(const std::string& exe, const std::string& channel) {
  // In the script, {0} is the quoted executable and {1} the channel, and doubled braces leave
  // shell ${...} intact. All output is appended to the log. The last argument ending in .pdf or
  // .PDF is taken, otherwise the first argument. With no usable file the script shows a
  // notification and exits 1. ${@+"$@"} expands to nothing when there are no arguments.
  return fmt::format(
      "#!/bin/bash\n"
      "set -euo pipefail\n"
      "mkdir -p \"${{HOME}}/Library/Logs\"\n"
      "exec >>\"${{HOME}}/Library/Logs/dezoz-idava.log\" 2>&1\n"
      "all=\"\"\n"
      "if [ $# -gt 0 ]; then all=\"$*\"; fi\n"
      "echo \"$(date -u +%Y-%m-%dT%H:%MZ) channel={1} args: ${{all}}\"\n"
      "pdf=\"\"\n"
      "for a in ${{@+\"$@\"}}; do\n"
      "  case \"$a\" in\n"
      "    *.pdf | *.PDF) pdf=\"$a\" ;;\n"
      "  esac\n"
      "done\n"
      "if [ -z \"$pdf\" ] && [ $# -gt 0 ]; then pdf=\"$1\"; fi\n"
      "if [ -z \"$pdf\" ] || [ ! -f \"$pdf\" ]; then\n"
      "  osascript -e 'display notification \"No PDF received from Print dialog\" with title \"Quira Timestamp\"' "
      "|| true\n"
      "  exit 1\n"
      "fi\n"
      "{0} stamp -channel {1} -open \"$pdf\"\n",
      shellWord(exe), channel);
}

base::Error writeBundle(const std::string& services, const Bundle& b, const std::string& exe) {
  const std::string contents = base::joinPath({services, std::string(b.name) + ".app", "Contents"});
  // Creating Contents/MacOS first gives both files below a folder to land in.
  if (base::Error e = platform::mkdirAll(base::joinPath({contents, "MacOS"}), 0755)) return e;
  if (base::Error e = platform::replaceFile(base::joinPath({contents, "Info.plist"}), infoPlist(b), 0644)) return e;
  // The runner is written with mode 0755 so that macOS can execute it as the bundle's
  // CFBundleExecutable.
  return platform::replaceFile(base::joinPath({contents, "MacOS", "runner"}), runnerScript(exe, b.channel), 0755);
}

base::Result<std::string> thisExecutable() {
  auto exe = platform::executablePath();
  if (!exe) return exe.error();
  // Links are resolved so the runner names the real binary, not a link that might later move.
  return platform::resolveLinks(*exe);
}

int fail(const base::Error& e) {
  std::fprintf(stderr, "%s\n", e.message().c_str());
  return 1;
}

}  // namespace

// Writes one bundle per channel under ~/Library/PDF Services, and each runner there calls the
// chosen binary's stamp command.
int runInstallMacOS(const Args& args) {
  base::FlagSet fs = commandFlags("install-macos");
  std::string bin;
  fs.stringVar(&bin, "bin", "", "path to dezoz-idava binary (default: this executable)");
  if (auto code = parseCommandFlags(fs, args)) return *code;

  // The print dialog starts the runner in a folder of its own choosing: a relative path
  // would not lead back to the program.
  auto exe = bin.empty() ? thisExecutable() : platform::absPath(bin);
  if (!exe) return fail(exe.error());
  bin = *exe;
  auto home = platform::homeDir();
  if (!home) return fail(home.error());
  const std::string services = base::joinPath({*home, "Library", "PDF Services"});
  // The services folder is created up front because writeBundle only creates the folders inside
  // each bundle.
  if (base::Error e = platform::mkdirAll(services, 0755)) return fail(e);
  std::string out;
  for (const Bundle& b : kBundles) {
    // The first failing bundle stops the install, and bundles already written stay in place.
    if (base::Error e = writeBundle(services, b, bin)) return fail(e);
    out += fmt::format("Installed: {}\n", base::joinPath({services, std::string(b.name) + ".app"}));
  }
  out += fmt::format("Print \u2192 PDF \u2192 Timestamp with Quira  (or Zapier)\nBinary: {}\n", bin);
  // The command fails if the summary cannot be printed, even though every bundle was written.
  return writeOut(out) ? 0 : 1;
}

}  // namespace cmd
