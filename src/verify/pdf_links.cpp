#include "verify/pdf_links.h"

// No use of qpdf's legacy smart pointer, which its headers otherwise warn about.
#define POINTERHOLDER_TRANSITION 4
#include <chrono>
#include <exception>
#include <mutex>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFLogger.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <set>
#include <stdexcept>

#include "platform/bounded_work.h"

namespace verify {

namespace {

// A certificate has a page or two with a few links; these bounds are far above that and far
// below what a file crafted to exhaust the reader asks for.
constexpr size_t kMaxPages = 1000;
constexpr size_t kMaxAnnotations = 10000;
// The reader runs apart from the program, so a file that makes the library inflate a
// stream without end, or loop, ends that reader and not the program.
constexpr platform::WorkBounds kReaderBounds{256LL << 20, std::chrono::seconds(5)};

// The pages in order, walked here rather than through the library's page list: that list
// copies a page the tree lists more than once, which a crafted tree repeats without end.
std::vector<QPDFObjectHandle> pagesOf(QPDF& doc) {
  std::vector<QPDFObjectHandle> pages;
  std::vector<QPDFObjectHandle> todo{doc.getRoot().getKey("/Pages")};
  std::set<QPDFObjGen> seen;
  while (!todo.empty()) {
    QPDFObjectHandle node = todo.back();
    todo.pop_back();
    if (!node.isDictionary()) throw std::runtime_error("the page tree holds something other than pages");
    if (node.isIndirect() && !seen.insert(node.getObjGen()).second) {
      throw std::runtime_error("the page tree lists an object twice");
    }
    QPDFObjectHandle kids = node.getKey("/Kids");
    if (!kids.isArray()) {
      pages.push_back(node);
      continue;
    }
    const int n = kids.getArrayNItems();
    if (pages.size() + todo.size() + static_cast<size_t>(n) > kMaxPages) {
      throw std::runtime_error("more than " + std::to_string(kMaxPages) + " pages");
    }
    for (int i = n; i-- > 0;) todo.push_back(kids.getArrayItem(i));
  }
  return pages;
}

std::vector<std::string> linkUrisOf(QPDF& doc) {
  std::vector<std::string> uris;
  size_t annotations = 0;
  for (QPDFObjectHandle& page : pagesOf(doc)) {
    QPDFObjectHandle annots = page.getKey("/Annots");
    if (!annots.isArray()) continue;
    const int n = annots.getArrayNItems();
    annotations += static_cast<size_t>(n);
    if (annotations > kMaxAnnotations) {
      throw std::runtime_error("more than " + std::to_string(kMaxAnnotations) + " annotations");
    }
    for (int i = 0; i < n; ++i) {
      QPDFObjectHandle link = annots.getArrayItem(i);
      if (!link.isDictionary() || !link.getKey("/Subtype").isNameAndEquals("/Link")) continue;
      QPDFObjectHandle action = link.getKey("/A");
      if (!action.isDictionary() || !action.getKey("/S").isNameAndEquals("/URI")) continue;
      QPDFObjectHandle uri = action.getKey("/URI");
      if (uri.isString()) uris.push_back(uri.getStringValue());
    }
  }
  return uris;
}

// The reader's answer across the process boundary: "U" and each link as its length, ":"
// and its bytes; or "E" and the error text.
std::string encode(const base::Result<std::vector<std::string>>& r) {
  if (!r) return "E" + r.error().message();
  std::string out = "U";
  for (const std::string& uri : *r) out += std::to_string(uri.size()) + ":" + uri;
  return out;
}

base::Result<std::vector<std::string>> decode(const std::string& bytes) {
  if (bytes.empty()) return base::Error("not a readable PDF: the reader gave no answer");
  if (bytes[0] == 'E') return base::Error(bytes.substr(1));
  std::vector<std::string> uris;
  size_t at = 1;
  while (at < bytes.size()) {
    const size_t colon = bytes.find(':', at);
    if (colon == std::string::npos) return base::Error("not a readable PDF: the reader's answer is cut short");
    const size_t len = std::stoul(bytes.substr(at, colon - at));
    uris.push_back(bytes.substr(colon + 1, len));
    at = colon + 1 + len;
  }
  return uris;
}

base::Result<std::vector<std::string>> readLinkUris(std::string_view pdf, const std::string& name) {
  // qpdf reports damage by throwing; it stops at this edge.
  try {
    QPDF doc;
    doc.setSuppressWarnings(true);
    doc.processMemoryFile(name.c_str(), pdf.data(), pdf.size());
    return linkUrisOf(doc);
  } catch (const std::exception& e) {
    return base::Error(std::string("not a readable PDF: ") + e.what());
  }
}

}  // namespace

base::Result<std::vector<std::string>> linkUris(std::string_view pdf, const std::string& name) {
  // Every QPDF shares one process-wide logger that the library creates on first use. The
  // library guards that creation where a thread sanitizer cannot see the guard, so the
  // workers of a folder check would look as if they raced; creating it once here, under a
  // guard it sees, orders the creation before every worker's use (and before any copy of
  // this process reads with it).
  static std::once_flag loggerMade;
  std::call_once(loggerMade, [] { QPDFLogger::defaultLogger(); });
  // One reader per thread, so the workers of a folder check read side by side; the request
  // is the name, a zero byte and the pdf.
  thread_local platform::BoundedWorker reader(
      [](const std::string& request) {
        const size_t cut = request.find('\0');
        return encode(readLinkUris(std::string_view(request).substr(cut + 1), request.substr(0, cut)));
      },
      kReaderBounds);
  std::string request = name;
  request += '\0';
  request.append(pdf);
  auto answer = reader.run(request);
  if (!answer) return base::wrapf(answer.error(), "not a readable PDF: reading it {}", answer.error());
  return decode(*answer);
}

}  // namespace verify
