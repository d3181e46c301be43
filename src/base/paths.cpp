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

// "C:" on Windows; nothing elsewhere.
size_t volumeLength(std::string_view p) {
#ifdef _WIN32
  if (p.size() >= 2 && p[1] == ':' && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'))) return 2;
#else
  (void)p;
#endif
  return 0;
}

}  // namespace

bool isAbsPath(std::string_view p) {
  const size_t v = volumeLength(p);
  return p.size() > v && isSep(p[v]);
}

std::string cleanPath(std::string_view full) {
  const size_t vol = volumeLength(full);
  const std::string volume(full.substr(0, vol));
  std::string_view p = full.substr(vol);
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
  return std::string(p.substr(0, vol)) + dir;
}

std::string extension(std::string_view p) {
  for (size_t i = p.size(); i > 0; --i) {
    if (isSep(p[i - 1])) break;
    if (p[i - 1] == '.') return std::string(p.substr(i - 1));
  }
  return "";
}

}  // namespace base
