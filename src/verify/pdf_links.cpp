#include "verify/pdf_links.h"

// No use of qpdf's legacy smart pointer, which its headers otherwise warn about.
#define POINTERHOLDER_TRANSITION 4
#include <exception>
#include <mutex>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAnnotationObjectHelper.hh>
#include <qpdf/QPDFLogger.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

namespace verify {

base::Result<std::vector<std::string>> linkUris(std::string_view pdf, const std::string& name) {
  // Every QPDF shares one process-wide logger that the library creates on first use. The
  // library guards that creation where a thread sanitizer cannot see the guard, so the
  // workers of a folder check would look as if they raced; creating it once here, under a
  // guard it sees, orders the creation before every worker's use.
  static std::once_flag loggerMade;
  std::call_once(loggerMade, [] { QPDFLogger::defaultLogger(); });
  // qpdf reports damage by throwing; it stops at this edge.
  try {
    QPDF doc;
    doc.setSuppressWarnings(true);
    doc.processMemoryFile(name.c_str(), pdf.data(), pdf.size());
    std::vector<std::string> uris;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(doc).getAllPages()) {
      for (QPDFAnnotationObjectHelper& link : page.getAnnotations("/Link")) {
        QPDFObjectHandle action = link.getObjectHandle().getKey("/A");
        if (!action.isDictionary() || !action.getKey("/S").isNameAndEquals("/URI")) continue;
        QPDFObjectHandle uri = action.getKey("/URI");
        if (uri.isString()) uris.push_back(uri.getStringValue());
      }
    }
    return uris;
  } catch (const std::exception& e) {
    return base::Error(std::string("not a readable PDF: ") + e.what());
  }
}

}  // namespace verify
