#include "job/names.h"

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

}  // namespace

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
  if (s.size() > 180) s.resize(180);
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

}  // namespace

base::Result<long long> replaceWithCopy(const std::string& path, platform::File& source) {
  long long copied = 0;
  // Not flushed to the disk: the source stays, and a 512 MB copy is not held up by it.
  base::Error err = platform::replaceFileWith(path, 0600, copyingFrom(source, copied), /*flush=*/false);
  if (err) return err;
  return copied;
}

base::Result<std::string> writeExclusive(const std::string& folder, const std::string& base, const std::string& ext,
                                         std::string_view bytes) {
  auto placed = platform::createNumberedWith(
      folder, base + ext, [&](platform::File& f) { return f.write(bytes); },
      [&](int i) { return platform::numberedName(base, i, ext.size()) + ext; });
  if (!placed) return placed.error();
  return placed->path;
}

base::Result<Reserved> reserveOriginal(const std::string& folder, const std::string& displayName,
                                       const std::string& stem, platform::File& source) {
  const std::string ext = nameExtension(displayName);
  std::string nameBase = displayName.substr(0, displayName.size() - ext.size());
  if (nameBase.empty()) nameBase = stem;
  long long copied = 0;
  // The receipt record's name decides the suffix, so all three results share it.
  const auto nameFor = [&](int i) -> std::string {
    if (exists(base::joinPath({folder, recordStem(stem, i) + kRecordExt}))) return "";
    return platform::numberedName(nameBase, i, ext.size()) + ext;
  };
  auto placed = platform::createNumberedWith(folder, displayName, copyingFrom(source, copied), nameFor);
  if (!placed) return placed.error();
  return Reserved{placed->path, recordStem(stem, placed->number), copied};
}

}  // namespace job
