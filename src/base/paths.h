// Path texts with the conventional cleaning rules: joining cleans the result ("E/../x"
// is E's parent then x), empty elements vanish; the last element ignores trailing
// separators. The separator is the platform's ('\\' on Windows, '/' elsewhere).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace base {

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

std::string cleanPath(std::string_view p);
std::string joinPath(std::initializer_list<std::string_view> parts);
// The last element: "." for an empty path, the separator for a path of separators only.
std::string baseName(std::string_view p);
// Everything but the last element, cleaned.
std::string dirName(std::string_view p);
// From the last '.' of the last element, or the empty text.
std::string extension(std::string_view p);
bool isAbsPath(std::string_view p);

}  // namespace base
