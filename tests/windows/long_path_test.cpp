// Paths reach the Win32 file calls in the form that takes any length: short ones as the
// program always handed them over, longer ones absolute, cleaned and with "\\?\".
#include "platform/windows/long_path.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/dirs.h"
#include "platform/windows/utf16.h"

namespace {

using platform::win::longPath;

// Path elements of 40 letters up to at least `units` units: "aaa…\bbb…\…".
std::wstring elements(size_t units, wchar_t sep = L'\\') {
  std::wstring out;
  // Letters run from a to z and then wrap back to a. The loop stops once the text reaches `units`,
  // so it can overshoot by up to one element: elements(300) is 286 units after seven elements, and
  // an eighth takes it to 327.
  for (wchar_t c = L'a'; out.size() < units; c = c == L'z' ? L'a' : c + 1) {
    // The separator goes only between elements, never first or last.
    if (!out.empty()) out += sep;
    out += std::wstring(40, c);
  }
  return out;
}

// Relative cases expect the process's current folder as their absolute start, read at run time and
// widened to UTF-16.
std::wstring workingDir() { return platform::win::widen(*platform::workingDir()); }

TEST(WindowsLongPaths, ShortPathsAreHandedOverAsTheyAre) {
  // "C:\" plus 243 letters is 246 units, just under the 248 at which CreateDirectoryW needs the
  // prefix, so this path must come back untouched.
  const std::wstring folderCreateDirectoryTakes = L"C:\\" + std::wstring(243, L'f');  // 246 units
  for (const std::wstring& p :
       {std::wstring(L"C:\\Users\\J\u00fcrgen\\a.pdf"), std::wstring(L"C:/Users/x/../a.pdf"),
        std::wstring(L"out\\a.pdf"), std::wstring(L"\\\\server\\share\\a.pdf"), folderCreateDirectoryTakes}) {
    // Forward slashes and ".." stay in place too: short paths are neither cleaned nor made
    // absolute.
    EXPECT_EQ(longPath(p), p);
  }
}

TEST(WindowsLongPaths, LongPathsBecomeAbsoluteCleanAndPrefixed) {
  const std::wstring deep = elements(300);
  // These are the same letters joined by '/'. Once the separators are turned round, the cleaned
  // result equals `deep`, so the expected values can reuse it.
  const std::wstring deepSlashed = elements(300, L'/');
  const struct {
    const char* what;
    std::wstring path;
    std::wstring expected;
  } cases[] = {
      {"drive path", L"C:\\" + deep + L"\\a.pdf", L"\\\\?\\C:\\" + deep + L"\\a.pdf"},
      {"forward slashes", L"C:/" + deepSlashed + L"/a.pdf", L"\\\\?\\C:\\" + deep + L"\\a.pdf"},
      {"doubled separators", L"C:\\\\" + deep + L"\\\\a.pdf", L"\\\\?\\C:\\" + deep + L"\\a.pdf"},
      {". and ..", L"C:\\x\\.\\" + deep + L"\\y\\..\\a.pdf", L"\\\\?\\C:\\x\\" + deep + L"\\a.pdf"},
      {"share", L"\\\\server\\share\\" + deep + L"\\a.pdf", L"\\\\?\\UNC\\server\\share\\" + deep + L"\\a.pdf"},
      {"share with forward slashes", L"//server/share/" + deepSlashed + L"/a.pdf",
       L"\\\\?\\UNC\\server\\share\\" + deep + L"\\a.pdf"},
      {"relative", deep + L"\\a.pdf", L"\\\\?\\" + workingDir() + L"\\" + deep + L"\\a.pdf"},
      // CreateDirectoryW refuses a folder of 248 units or more without the prefix.
      {"a folder CreateDirectoryW would refuse", L"C:\\" + std::wstring(245, L'f'),
       L"\\\\?\\C:\\" + std::wstring(245, L'f')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(longPath(c.path), c.expected);
  }
}

TEST(WindowsLongPaths, PrefixedPathsPassUnchanged) {
  const std::wstring deep = elements(300);
  for (const std::wstring& p : {L"\\\\?\\C:\\" + deep + L"\\..\\a.pdf", std::wstring(L"\\\\?\\C:\\a/b"),
                                L"\\\\?\\UNC\\server\\share\\" + deep, std::wstring(L"\\\\.\\pipe\\x")}) {
    EXPECT_EQ(longPath(p), p);
    EXPECT_EQ(platform::win::extendedPath(p), p);
  }
}

TEST(WindowsLongPaths, TheExtendedFormOfAnyPathAndBack) {
  const struct {
    std::wstring path;
    std::wstring extended;
    std::wstring plain;  // as users read it
  } cases[] = {
      {L"C:\\a\\b.pdf", L"\\\\?\\C:\\a\\b.pdf", L"C:\\a\\b.pdf"},
      {L"C:/a/./c/../b.pdf", L"\\\\?\\C:\\a\\b.pdf", L"C:\\a\\b.pdf"},
      {L"\\\\server\\share\\b.pdf", L"\\\\?\\UNC\\server\\share\\b.pdf", L"\\\\server\\share\\b.pdf"},
      {L"b.pdf", L"\\\\?\\" + workingDir() + L"\\b.pdf", workingDir() + L"\\b.pdf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(platform::win::narrow(c.path));
    const std::wstring extended = platform::win::extendedPath(c.path);
    EXPECT_EQ(extended, c.extended);
    EXPECT_EQ(platform::win::withoutPrefix(extended), c.plain);
  }
}

// What the limit on a result's path counts: the extended form, prefix and terminating zero
// included, of the result and of the temporary file it is written through.
TEST(WindowsLongPaths, ResultNamesFitWhenTheirExtendedFormsDo) {
  const std::string name = "report.pdf";
  const size_t prefixAndZero = std::wstring_view(L"\\\\?\\").size() + 1;
  // prefixAndZero is 4 + 1 = 5. Taking away that, one separator and the 10 units of "report.pdf"
  // leaves a folder whose result fills kMaxLongPath exactly, with no unit to spare for the
  // temporary file, so this case expects false.
  const size_t justFits = platform::win::kMaxLongPath - prefixAndZero - 1 - name.size();
  const struct {
    const char* what;
    size_t folderLength;
    bool fits;
  } cases[] = {
      {"room for the name and its temporary file", platform::win::kMaxLongPath - 300, true},
      {"room for the name only", justFits, false},
  };
  // The first case leaves 300 units below the limit, room for both the name and its temporary
  // file.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // "C:\" counts toward folderLength, so the folder text is exactly folderLength units long.
    const std::string folder = "C:\\" + std::string(c.folderLength - 3, 'd');
    EXPECT_EQ(platform::namesFit(folder, {name}), c.fits);
  }
}

TEST(WindowsLongPaths, RootsOfEveryForm) {
  const struct {
    std::wstring path;
    size_t root;
  } cases[] = {
      {L"C:\\a", 3},
      {L"C:a", 2},
      {L"\\a", 1},
      {L"a\\b", 0},
      {L"\\\\server\\share\\a", 15},
      {L"\\\\?\\C:\\a", 7},
      {L"\\\\?\\UNC\\server\\share\\a", 21},
  };
  // Each root includes its closing separator. The share root is 2 + 6 + 1 + 5 + 1 = 15 units; the
  // extended share form swaps the two leading backslashes for the 8 units of \\?\UNC\, giving 21.
  // "C:a" has only the 2-unit drive.
  for (const auto& c : cases) EXPECT_EQ(platform::win::rootLength(c.path), c.root) << platform::win::narrow(c.path);
}

}  // namespace
