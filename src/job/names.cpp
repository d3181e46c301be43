#include "job/names.h"

#include <algorithm>
#include <functional>

#include "base/paths.h"
#include "base/text.h"
#include "platform/dirs.h"
#include "platform/fs.h"

namespace job {

namespace {

bool isNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
}

std::string withoutExtension(const std::string& name) {
  return name.substr(0, name.size() - nameExtension(name).size());
}

std::string trimChars(const std::string& s, std::string_view chars) {
  const size_t start = s.find_first_not_of(chars);
  if (start == std::string::npos) return "";
  return s.substr(start, s.find_last_not_of(chars) - start + 1);
}

bool isDeviceName(std::string_view part) {
  const std::string p = base::asciiLower(std::string(part));
  for (const char* device : {"con", "prn", "aux", "nul"}) {
    if (p == device) return true;
  }
  return p.size() == 4 && (p.starts_with("com") || p.starts_with("lpt")) && p[3] >= '1' && p[3] <= '9';
}

}  // namespace

std::string usableOnWindows(const std::string& name) {
  std::string out = name;
  while (!out.empty() && (out.back() == '.' || out.back() == ' ')) out.pop_back();
  const size_t dot = out.find('.');
  if (isDeviceName(std::string_view(out).substr(0, dot))) out.insert(dot == std::string::npos ? out.size() : dot, "_");
  return out.empty() ? "document" : out;
}

std::string nameExtension(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return "";
  if (name.find_first_of("/\\", dot) != std::string_view::npos) return "";
  return std::string(name.substr(dot));
}

std::string fileNameChars(std::string_view s) {
  std::string out;
  bool inRun = false;
  for (char c : s) {
    if (isNameChar(c)) {
      out += c;
      inRun = false;
    } else if (!inRun) {
      out += '-';
      inRun = true;
    }
  }
  return out;
}

std::string stemFromPath(const std::string& source, const std::string& nameOverride) {
  if (!nameOverride.empty()) return fileNameChars(withoutExtension(nameOverride));
  std::string stem = trimChars(fileNameChars(withoutExtension(base::baseName(source))), "-.");
  return stem.empty() ? "document" : stem;
}

std::string userStem(const std::string& name) {
  std::string s = withoutExtension(name);
  for (char& c : s) {
    if (static_cast<unsigned char>(c) < 0x20 || std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos)
      c = '-';
  }
  s = base::trimSpace(s);
  while (!s.empty() && s.back() == '.') s.pop_back();
  return s.empty() ? "document" : s;
}

std::string sanitizeReceiptId(const std::string& receiptID) {
  std::string s = trimChars(fileNameChars(base::trimSpace(receiptID)), "-.");
  if (s.empty()) s = "unknown";
  if (s.size() > kMaxReceiptIdBytes) s.resize(kMaxReceiptIdBytes);
  return s;
}

std::string certificateBase(const std::string& stem, const std::string& sanitizedReceiptID) {
  const std::string tail = kCertificateMarker + sanitizedReceiptID;
  // Room for the widest suffix writeExclusive may add, and the extension.
  const size_t reserved =
      tail.size() + platform::numberedName("", platform::kMaxNumberedNames, 0).size() + std::string_view(".pdf").size();
  const size_t room = platform::kMaxNameBytes > reserved ? platform::kMaxNameBytes - reserved : 0;
  return std::string(base::cutUTF8(stem, room)) + tail;
}

bool exists(const std::string& path) { return platform::linkStatus(path).ok(); }

namespace {

// A fill that copies the rest of `source`, counting the bytes into `copied`.
std::function<base::Error(platform::File&)> copyingFrom(platform::File& source, long long& copied) {
  return [&source, &copied](platform::File& f) -> base::Error {
    auto n = f.copyFrom(source);
    if (!n) return n.error();
    copied = *n;
    return {};
  };
}

std::string recordStem(const std::string& stem, int i) {
  return platform::numberedName(stem, i, std::string_view(kRecordExt).size());
}

// BASE[-i]EXT, BASE cut so that the name fits.
std::string numberedFileName(const std::string& base, const std::string& ext, int i) {
  return platform::numberedName(base, i, ext.size()) + ext;
}

// The copy's name under suffix i: the display name's, or the stem's when it has none.
std::string copyName(const std::string& displayName, const std::string& stem, int i) {
  const std::string ext = nameExtension(displayName);
  std::string nameBase = displayName.substr(0, displayName.size() - ext.size());
  if (nameBase.empty()) nameBase = stem;
  return numberedFileName(nameBase, ext, i);
}

// The longest of nameFor(i) over every suffix: names whose suffixes are equally wide are
// equally long, so one i of each width (none, -9, -99, ...) stands for all.
std::string widestNumbered(const std::function<std::string(int)>& nameFor) {
  std::string widest = nameFor(1);
  for (int nines = 9;; nines = nines * 10 + 9) {
    const int i = std::min(nines, platform::kMaxNumberedNames);
    if (std::string name = nameFor(i); name.size() > widest.size()) widest = std::move(name);
    if (i == platform::kMaxNumberedNames) return widest;
  }
}

}  // namespace

std::vector<std::string> widestResultNames(const std::string& displayName, bool numberedCopy, const std::string& stem) {
  const std::string longestReceiptId(kMaxReceiptIdBytes, 'x');
  return {
      numberedCopy ? widestNumbered([&](int i) { return copyName(displayName, stem, i); }) : displayName,
      widestNumbered([&](int i) { return recordStem(stem, i) + kRecordExt; }),
      // The certificate takes the record's stem, suffix included, and then a suffix of its own.
      widestNumbered([&](int i) {
        const std::string certBase = certificateBase(recordStem(stem, i), longestReceiptId);
        return widestNumbered([&](int j) { return numberedFileName(certBase, ".pdf", j); });
      }),
  };
}

base::Result<long long> replaceWithCopy(const std::string& path, platform::File& source) {
  long long copied = 0;
  // Not flushed to the disk: the source stays, and a 512 MB copy is not held up by it.
  base::Error err = platform::replaceFileWith(path, 0600, copyingFrom(source, copied), /*flush=*/false);
  if (err) return err;
  return copied;
}

base::Result<std::string> writeExclusive(const std::string& folder, const std::string& base, const std::string& ext,
                                         std::string_view bytes, bool flush) {
  auto placed = platform::createNumberedWith(
      folder, base + ext, [&](platform::File& f) { return f.write(bytes); },
      [&](int i) { return numberedFileName(base, ext, i); });
  if (!placed) return placed.error();
  if (flush) {
    // Named first, flushed after: once the name is there a killed process keeps the bytes
    // (they are the system's), and a wait for the disk does not widen that window. The
    // file is there either way, so a failed flush does not fail the write.
    if (auto f = platform::File::open(placed->path, platform::File::Mode::kAppend, 0600)) {
      (void)f->sync();
      (void)f->close();
    }
  }
  return placed->path;
}

base::Result<Reserved> reserveOriginal(const std::string& folder, const std::string& displayName,
                                       const std::string& stem, platform::File& source, int preferred) {
  long long copied = 0;
  // The receipt record's name decides the suffix, so all three results share it.
  // The preferred number comes first, then 1, 2, ... without it.
  const auto numberAt = [preferred](int i) {
    if (preferred <= 1) return i;
    if (i == 1) return preferred;
    return i <= preferred ? i - 1 : i;
  };
  const auto nameFor = [&](int i) -> std::string {
    const int n = numberAt(i);
    if (exists(base::joinPath({folder, recordStem(stem, n) + kRecordExt}))) return "";
    return copyName(displayName, stem, n);
  };
  auto placed = platform::createNumberedWith(folder, displayName, copyingFrom(source, copied), nameFor);
  if (!placed) return placed.error();
  const int n = numberAt(placed->number);
  return Reserved{placed->path, recordStem(stem, n), copied, n};
}

base::Result<std::string> placeCopy(const std::string& folder, const std::string& name, platform::File& source) {
  const std::string ext = nameExtension(name);
  const std::string nameBase = name.substr(0, name.size() - ext.size());
  long long copied = 0;
  auto placed = platform::createNumberedWith(folder, name, copyingFrom(source, copied),
                                             [&](int i) { return numberedFileName(nameBase, ext, i); });
  if (!placed) return placed.error();
  return placed->path;
}

}  // namespace job
