#include "verify/pdf_links.h"

#include <qpdf/qpdf-c.h>

#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <utility>

#include "platform/bounded_work.h"
#include "platform/library.h"

namespace verify {

namespace {

// A certificate has a page or two with a few links; these bounds are far above that and far
// below what a file crafted to exhaust the reader asks for.
constexpr size_t kMaxPages = 1000;
constexpr size_t kMaxAnnotations = 10000;
// The reader runs apart from the program, so a file that makes the library inflate a
// stream without end, or loop, ends that reader and not the program.
constexpr platform::WorkBounds kReaderBounds{256LL << 20, std::chrono::seconds(5)};

// qpdf through its C interface: plain functions that can be bound when verify first needs
// them (platform/library.h), where its C++ classes could only be linked.
// clang-format off
#define DZ_QPDF_FUNCTIONS(X) \
  X(qpdf_init) \
  X(qpdf_cleanup) \
  X(qpdf_silence_errors) \
  X(qpdf_set_suppress_warnings) \
  X(qpdf_read_memory) \
  X(qpdf_has_error) \
  X(qpdf_get_error) \
  X(qpdf_get_error_full_text) \
  X(qpdf_get_root) \
  X(qpdf_oh_get_key) \
  X(qpdf_oh_is_dictionary) \
  X(qpdf_oh_is_array) \
  X(qpdf_oh_is_string) \
  X(qpdf_oh_is_indirect) \
  X(qpdf_oh_is_name_and_equals) \
  X(qpdf_oh_get_object_id) \
  X(qpdf_oh_get_generation) \
  X(qpdf_oh_get_array_n_items) \
  X(qpdf_oh_get_array_item) \
  X(qpdf_oh_get_binary_string_value) \
  X(qpdflogger_default_logger) \
  X(qpdflogger_cleanup)
// clang-format on

struct Qpdf {
  DZ_QPDF_FUNCTIONS(DZ_LIBRARY_FIELD)
};

// The library, bound once per process (platform::boundOnce), whichever thread asks first.
base::Result<Qpdf> bindQpdf() {
  Qpdf qpdf;
  DZ_LIBRARY_BIND_ALL(qpdf, DZ_QPDF_FUNCTIONS, DZ_LIBRARY_QPDF);
  // Every document shares one process-wide logger that the library creates on first use.
  // The library guards that creation where a thread sanitizer cannot see the guard, so the
  // workers of a folder check would look as if they raced; creating it here, once, orders
  // the creation before every worker's use (and before any copy of this process reads).
  qpdflogger_handle logger = qpdf.qpdflogger_default_logger();
  qpdf.qpdflogger_cleanup(&logger);
  return qpdf;
}

// One document read from memory. The library reports damage as an error kept with the
// document rather than as a return value, so every call is followed by a look at it, and
// an error is thrown: reading stops at the first damage, as it would in the library's own
// C++ interface, and the text is the library's.
class Document {
 public:
  Document(const Qpdf& f, std::string_view pdf, const std::string& name) : f_(f), q_(f.qpdf_init()) {
    if (!q_) throw std::runtime_error("out of memory");
    f_.qpdf_silence_errors(q_);
    f_.qpdf_set_suppress_warnings(q_, QPDF_TRUE);
    f_.qpdf_read_memory(q_, name.c_str(), pdf.data(), static_cast<unsigned long long>(pdf.size()), nullptr);
    check();
  }
  ~Document() { f_.qpdf_cleanup(&q_); }
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  qpdf_oh root() { return checked(f_.qpdf_get_root(q_)); }
  qpdf_oh key(qpdf_oh oh, const char* key) { return checked(f_.qpdf_oh_get_key(q_, oh, key)); }
  bool isDictionary(qpdf_oh oh) { return checked(f_.qpdf_oh_is_dictionary(q_, oh)) != QPDF_FALSE; }
  bool isArray(qpdf_oh oh) { return checked(f_.qpdf_oh_is_array(q_, oh)) != QPDF_FALSE; }
  bool isString(qpdf_oh oh) { return checked(f_.qpdf_oh_is_string(q_, oh)) != QPDF_FALSE; }
  bool isIndirect(qpdf_oh oh) { return checked(f_.qpdf_oh_is_indirect(q_, oh)) != QPDF_FALSE; }
  bool isName(qpdf_oh oh, const char* name) {
    return checked(f_.qpdf_oh_is_name_and_equals(q_, oh, name)) != QPDF_FALSE;
  }
  std::pair<int, int> objectNumber(qpdf_oh oh) {
    const int id = checked(f_.qpdf_oh_get_object_id(q_, oh));
    return {id, checked(f_.qpdf_oh_get_generation(q_, oh))};
  }
  int items(qpdf_oh array) { return checked(f_.qpdf_oh_get_array_n_items(q_, array)); }
  qpdf_oh item(qpdf_oh array, int i) { return checked(f_.qpdf_oh_get_array_item(q_, array, i)); }
  std::string bytes(qpdf_oh string) {
    size_t length = 0;
    const char* data = checked(f_.qpdf_oh_get_binary_string_value(q_, string, &length));
    return std::string(data, length);
  }

 private:
  void check() {
    if (f_.qpdf_has_error(q_) == QPDF_FALSE) return;
    throw std::runtime_error(f_.qpdf_get_error_full_text(q_, f_.qpdf_get_error(q_)));
  }
  template <class T>
  T checked(T value) {
    check();
    return value;
  }

  const Qpdf& f_;
  qpdf_data q_;
};

// The pages in order, walked here rather than through the library's page list: that list
// copies a page the tree lists more than once, which a crafted tree repeats without end.
std::vector<qpdf_oh> pagesOf(Document& doc) {
  std::vector<qpdf_oh> pages;
  std::vector<qpdf_oh> todo{doc.key(doc.root(), "/Pages")};
  std::set<std::pair<int, int>> seen;
  while (!todo.empty()) {
    const qpdf_oh node = todo.back();
    todo.pop_back();
    if (!doc.isDictionary(node)) throw std::runtime_error("the page tree holds something other than pages");
    if (doc.isIndirect(node) && !seen.insert(doc.objectNumber(node)).second) {
      throw std::runtime_error("the page tree lists an object twice");
    }
    const qpdf_oh kids = doc.key(node, "/Kids");
    if (!doc.isArray(kids)) {
      pages.push_back(node);
      continue;
    }
    const int n = doc.items(kids);
    if (pages.size() + todo.size() + static_cast<size_t>(n) > kMaxPages) {
      throw std::runtime_error("more than " + std::to_string(kMaxPages) + " pages");
    }
    for (int i = n; i-- > 0;) todo.push_back(doc.item(kids, i));
  }
  return pages;
}

std::vector<std::string> linkUrisOf(Document& doc) {
  std::vector<std::string> uris;
  size_t annotations = 0;
  for (const qpdf_oh page : pagesOf(doc)) {
    const qpdf_oh annots = doc.key(page, "/Annots");
    if (!doc.isArray(annots)) continue;
    const int n = doc.items(annots);
    annotations += static_cast<size_t>(n);
    if (annotations > kMaxAnnotations) {
      throw std::runtime_error("more than " + std::to_string(kMaxAnnotations) + " annotations");
    }
    for (int i = 0; i < n; ++i) {
      const qpdf_oh link = doc.item(annots, i);
      if (!doc.isDictionary(link) || !doc.isName(doc.key(link, "/Subtype"), "/Link")) continue;
      const qpdf_oh action = doc.key(link, "/A");
      if (!doc.isDictionary(action) || !doc.isName(doc.key(action, "/S"), "/URI")) continue;
      const qpdf_oh uri = doc.key(action, "/URI");
      if (doc.isString(uri)) uris.push_back(doc.bytes(uri));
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

base::Result<std::vector<std::string>> readLinkUris(const Qpdf& qpdf, std::string_view pdf, const std::string& name) {
  // Damage is thrown by Document; it stops at this edge.
  try {
    Document doc(qpdf, pdf, name);
    return linkUrisOf(doc);
  } catch (const std::exception& e) {
    return base::Error(std::string("not a readable PDF: ") + e.what());
  }
}

}  // namespace

base::Result<std::vector<std::string>> linkUris(std::string_view pdf, const std::string& name) {
  // Bound before the reader's copy of this process is made, which then finds it in place.
  auto qpdf = platform::boundOnce(bindQpdf);
  if (!qpdf) return qpdf.error();
  // One reader per thread, so the workers of a folder check read side by side; the request
  // is the name, a zero byte and the pdf.
  thread_local platform::BoundedWorker reader(
      [library = *qpdf](const std::string& request) {
        const size_t cut = request.find('\0');
        return encode(readLinkUris(*library, std::string_view(request).substr(cut + 1), request.substr(0, cut)));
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
