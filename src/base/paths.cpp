#include "base/paths.h"

#include <vector>

namespace base {

namespace {

bool isSep(char c) {
#ifdef _WIN32
  return c == '\\' || c == '/';
#else
  return c == '/';
#endif
}

#ifdef _WIN32
// Where the `n`-th separator at or after `from` stands, or the end.
size_t afterElements(std::string_view p, size_t from, int n) {
  for (size_t i = from; i < p.size(); ++i) {
    if (isSep(p[i]) && --n == 0) return i;
  }
  return p.size();
}

// A share's volume or the extended form's: the text starts with two separators.
bool isDoubleSeparated(std::string_view p) { return p.size() >= 2 && isSep(p[0]) && isSep(p[1]); }
#endif

// The volume: on Windows a drive ("C:"), a share ("\\host\share") or the device part of the
// extended form ("\\?\C:", "\\?\UNC\host\share", "\\.\pipe"); nothing elsewhere.
size_t volumeLength(std::string_view p) {
#ifdef _WIN32
  if (p.size() >= 2 && p[1] == ':' && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'))) return 2;
  if (!isDoubleSeparated(p) || p.size() == 2 || isSep(p[2])) return 0;
  if ((p[2] == '?' || p[2] == '.') && (p.size() == 3 || isSep(p[3]))) {
    const bool share = p.size() >= 8 && (p.substr(4, 3) == "UNC" || p.substr(4, 3) == "unc") && isSep(p[7]);
    return share ? afterElements(p, 8, 2) : afterElements(p, 4, 1);
  }
  return afterElements(p, 2, 2);  // \\host\share
#else
  (void)p;
  return 0;
#endif
}

// The volume with the platform's separators.
std::string volumeOf(std::string_view p) {
  std::string volume(p.substr(0, volumeLength(p)));
  for (char& c : volume) {
    if (isSep(c)) c = kPathSeparator;
  }
  return volume;
}

}  // namespace

bool isAbsPath(std::string_view p) {
  const size_t v = volumeLength(p);
#ifdef _WIN32
  if (v > 0 && isDoubleSeparated(p)) return true;  // a share or the extended form
#endif
  return p.size() > v && isSep(p[v]);
}

std::string cleanPath(std::string_view full) {
  const size_t vol = volumeLength(full);
  const std::string volume = volumeOf(full);
  std::string_view p = full.substr(vol);
#ifdef _WIN32
  if (p.empty() && isDoubleSeparated(full)) return volume;  // a share is a folder of its own
#endif
  if (p.empty()) return volume + ".";
  const bool rooted = isSep(p[0]);
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < p.size()) {
    while (i < p.size() && isSep(p[i])) ++i;
    size_t j = i;
    while (j < p.size() && !isSep(p[j])) ++j;
    std::string_view elem = p.substr(i, j - i);
    i = j;
    if (elem.empty() || elem == ".") continue;
    if (elem == "..") {
      if (!out.empty() && out.back() != "..") {
        out.pop_back();
      } else if (!rooted) {
        out.push_back(elem);
      }
      continue;
    }
    out.push_back(elem);
  }
  std::string result = volume;
  if (rooted) result += kPathSeparator;
  for (size_t k = 0; k < out.size(); ++k) {
    if (k) result += kPathSeparator;
    result.append(out[k]);
  }
  if (result == volume) result += ".";
  return result;
}

std::string joinPath(std::initializer_list<std::string_view> parts) {
  std::string joined;
  for (std::string_view part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += kPathSeparator;
    joined.append(part);
  }
  if (joined.empty()) return "";
  return cleanPath(joined);
}

std::string baseName(std::string_view p) {
  if (p.empty()) return ".";
  while (!p.empty() && isSep(p.back())) p.remove_suffix(1);
  p = p.substr(volumeLength(p));
  size_t i = p.size();
  while (i > 0 && !isSep(p[i - 1])) --i;
  p = p.substr(i);
  if (p.empty()) return std::string(1, kPathSeparator);
  return std::string(p);
}

std::string dirName(std::string_view p) {
  const size_t vol = volumeLength(p);
  size_t i = p.size();
  while (i > vol && !isSep(p[i - 1])) --i;
  std::string dir = cleanPath(p.substr(vol, i - vol));
  return volumeOf(p) + dir;
}

std::string extension(std::string_view p) {
  for (size_t i = p.size(); i > 0; --i) {
    if (isSep(p[i - 1])) break;
    if (p[i - 1] == '.') return std::string(p.substr(i - 1));
  }
  return "";
}

}  // namespace base
