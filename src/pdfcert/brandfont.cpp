/*
 * Decides whether the brand title font is wanted, finds the folder that holds it, picks one face
 * file there, and registers that file's bytes in a Canvas under kBrandFamily.
 * tryRegisterBrandTitleFont drives the chain embedBrandFontsEnabled, brandFontsDir and
 * findBrandFaceFile, then reads the file, runs checkTrueType and calls registerUnicodeFont. Each
 * failure is written to standard error and returns an empty family name, which tells the caller to
 * keep the standard Times bold title.
 */
#include "pdfcert/brandfont.h"

#include <fmt/format.h>

#include <chrono>
#include <cstdio>

#include "base/paths.h"
#include "base/quote.h"
#include "base/text.h"
#include "pdfcert/ttfcheck.h"
#include "pdfcert/walk.h"
#include "platform/clock.h"
#include "platform/dirs.h"
#include "platform/env.h"

namespace pdfcert {

namespace {

// The process's plain diagnostic line on standard error: local date and time first.
void logLine(const std::string& msg) {
  // Zero-padded fields keep the year/month/day hour:minute:second prefix at a fixed width before
  // the message.
  const platform::LocalTime t = platform::localTime(std::chrono::system_clock::now());
  const std::string line =
      fmt::format("{:04}/{:02}/{:02} {:02}:{:02}:{:02} {}\n", t.year, t.month, t.day, t.hour, t.minute, t.second, msg);
  std::fputs(line.c_str(), stderr);
}

bool isFolder(const std::string& path) {
  const auto st = platform::fileStatus(path);
  return st && st->isDir;
}

}  // namespace

bool embedBrandFontsEnabled(const CertificateInput& in) {
  // The record's own switch wins, and the environment is read only when it is off. The value is
  // trimmed and lower-cased, so " On " counts but "2" does not.
  if (in.embedBrandFonts) return true;
  const std::string v = base::toLower(base::trimSpace(platform::getEnv("QUIRA_EMBED_BRAND_FONTS")));
  return v == "1" || v == "on" || v == "yes" || v == "true";
}

std::string brandFontsDir() {
  const std::string env = base::trimSpace(platform::getEnv("QUIRA_BRAND_FONTS_DIR"));
  // The override counts only when it names an existing folder; a missing one falls through to the
  // search instead of giving an empty result.
  if (!env.empty() && isFolder(env)) return env;
  const std::string rel = base::joinPath({"site", kBrandSiteFolder, "fonts"});
  std::vector<std::string> candidates;
  // The candidates are site/<brand>/fonts under each folder upwardDirs gives, in its order, then
  // the bare relative path. The first that is a folder and can be made absolute is returned.
  for (const std::string& dir : upwardDirs()) candidates.push_back(base::joinPath({dir, rel}));
  candidates.push_back(rel);
  for (const std::string& c : candidates) {
    if (!isFolder(c)) continue;
    auto abs = platform::absPath(c);
    if (abs) return *abs;
  }
  return "";
}

std::string findBrandFaceFile(const std::string& dir) {
  if (dir.empty()) return "";
  auto entries = platform::readDir(dir);
  if (!entries) return "";
  // One slot per rank, with the lower index preferred. Slots 0 and 2 hold names containing the
  // searched-for face name and slots 1 and 3 hold other faces; TrueType ranks above OpenType.
  std::string best[4];  // Fraunces TrueType, TrueType, Fraunces OpenType, OpenType
  for (const platform::DirEntry& e : *entries) {
    if (e.isDir) continue;
    const std::string name = base::toLower(e.name);
    const bool fraunces = name.find("fraunces") != std::string::npos;
    int rank;
    if (base::hasSuffix(name, ".ttf")) {
      rank = fraunces ? 0 : 1;
    } else if (base::hasSuffix(name, ".otf")) {
      rank = fraunces ? 2 : 3;
    } else {
      continue;
    }
    // Only the first entry readDir lists for a rank is kept, so later files of the same rank never
    // replace it.
    if (best[rank].empty()) best[rank] = base::joinPath({dir, e.name});
  }
  for (const std::string& b : best) {
    if (!b.empty()) return b;
  }
  return "";
}

std::string tryRegisterBrandTitleFont(Canvas& pdf, const CertificateInput& in) {
  if (!embedBrandFontsEnabled(in)) return "";
  const std::string dir = brandFontsDir();
  const std::string face = findBrandFaceFile(dir);
  if (face.empty()) {
    logLine(fmt::format("pdfcert: EmbedBrandFonts on but no .ttf/.otf in {} — keeping Times", base::quote(dir)));
    return "";
  }
  auto bytes = platform::readFile(face);
  if (!bytes) {
    logLine(fmt::format("pdfcert: brand font read {}: {} — keeping Times", face, bytes.error()));
    return "";
  }
  // The checked bytes are the same ones handed to the writer, so the file is read only once.
  // Registration runs only when the check passes, and either error takes the same logging path.
  base::Error err = checkTrueType(*bytes);
  if (!err) err = pdf.registerUnicodeFont(kBrandFamily, "B", *bytes);
  if (err) {
    logLine(fmt::format("pdfcert: PDF writer could not register brand font {} ({}): {} — keeping Times", face,
                        base::toLower(base::extension(face)), err));
    return "";
  }
  logLine(fmt::format("pdfcert: registered brand title font from {}", face));
  return kBrandFamily;
}

}  // namespace pdfcert
