/*
 * Wraps libharu into a single-page pdf writer with a top-left origin. The constructor binds the
 * library, creates the document and its one page, and routes every libharu error into an
 * ErrorState that keeps the first one until clearError. Drawing calls convert y with pdfY before
 * it reaches the page. Text goes through a per-canvas font cache: standard fonts carry a 256-entry
 * width table measured once, and registered Unicode fonts are loaded from memory. setFont must
 * come before encode, textWidth, cell and splitLines, which all use the current font; output
 * serialises the finished document into a string.
 */
#include "pdfcert/canvas.h"

#include <fmt/format.h>
#include <hpdf_doc.h>
#include <hpdf_fontdef.h>
#include <hpdf_streams.h>
#include <hpdf_utils.h>

#include <cmath>

#include "pdfcert/image.h"
#include "pdfcert/winansi.h"
#include "platform/library.h"

namespace pdfcert {

// clang-format off
#define DZ_HPDF_FUNCTIONS(X) \
  X(HPDF_New) \
  X(HPDF_Free) \
  X(HPDF_ResetError) \
  X(HPDF_SetCompressionMode) \
  X(HPDF_AddPage) \
  X(HPDF_UseUTFEncodings) \
  X(HPDF_GetFont) \
  X(HPDF_SaveToStream) \
  X(HPDF_GetStreamSize) \
  X(HPDF_ReadFromStream) \
  X(HPDF_Page_SetWidth) \
  X(HPDF_Page_SetHeight) \
  X(HPDF_Page_SetLineWidth) \
  X(HPDF_Page_SetRGBStroke) \
  X(HPDF_Page_SetRGBFill) \
  X(HPDF_Page_Rectangle) \
  X(HPDF_Page_Fill) \
  X(HPDF_Page_Stroke) \
  X(HPDF_Page_FillStroke) \
  X(HPDF_Page_MoveTo) \
  X(HPDF_Page_LineTo) \
  X(HPDF_Page_BeginText) \
  X(HPDF_Page_EndText) \
  X(HPDF_Page_SetFontAndSize) \
  X(HPDF_Page_TextOut) \
  X(HPDF_Page_DrawImage) \
  X(HPDF_Page_CreateURILinkAnnot) \
  X(HPDF_LinkAnnot_SetBorderStyle) \
  X(HPDF_Font_TextWidth) \
  X(HPDF_Image_AddSMask) \
  X(HPDF_MemStream_New) \
  X(HPDF_Stream_Write) \
  X(HPDF_Stream_WriteStr) \
  X(HPDF_Stream_Free) \
  X(HPDF_TTFontDef_Load) \
  X(HPDF_TTFontDef_SetTagName) \
  X(HPDF_FontDef_Free) \
  X(HPDF_Doc_FindFontDef) \
  X(HPDF_Doc_RegisterFontDef) \
  X(HPDF_DictStream_New) \
  X(HPDF_Dict_AddName) \
  X(HPDF_Dict_AddNumber) \
  X(HPDF_MemCpy)
// clang-format on

struct Canvas::Hpdf {
  // Expands to one function-pointer field per name in DZ_HPDF_FUNCTIONS. Any libharu call added to
  // the canvas must also be listed there so that bindHpdf binds it.
  DZ_HPDF_FUNCTIONS(DZ_LIBRARY_FIELD)
};

namespace {

// libharu, bound the first time a certificate is drawn.
base::Result<Canvas::Hpdf> bindHpdf() {
  // Binds every listed function into one table. The constructor obtains it through
  // platform::boundOnce, and a binding failure becomes unavailable_ instead of a crash.
  Canvas::Hpdf hpdf;
  DZ_LIBRARY_BIND_ALL(hpdf, DZ_HPDF_FUNCTIONS, DZ_LIBRARY_HPDF);
  return hpdf;
}

// The standard pdf font of a family and style, or null.
const char* standardFontName(const std::string& family, const std::string& style) {
  // Any family that is neither of these and not registered gives null. font then returns null,
  // current_ becomes null, and text calls draw nothing.
  if (family == "Helvetica") return style == "B" ? "Helvetica-Bold" : "Helvetica";
  if (family == "Times") return style == "B" ? "Times-Bold" : "Times-Roman";
  return nullptr;
}

// Maps a 0–255 channel to libharu's 0–1 range; for example, 51 becomes 0.2.
HPDF_REAL unit(int c) { return static_cast<HPDF_REAL>(c) / 255.0f; }

}  // namespace

void Canvas::onError(HPDF_STATUS code, HPDF_STATUS detail, void* state) {
  auto* s = static_cast<ErrorState*>(state);
  // Only the first error is kept; later ones are ignored until clearError resets the state to
  // HPDF_OK.
  if (s->code == HPDF_OK) *s = ErrorState{code, detail};
}

// err_ lives on the heap so that the pointer handed to HPDF_New as callback state keeps one
// address for the whole document.
Canvas::Canvas(double width, double height) : width_(width), height_(height), err_(std::make_unique<ErrorState>()) {
  auto library = platform::boundOnce(bindHpdf);
  // Without the library the canvas stays empty. doc_ and page_ remain null, drawing calls return
  // early, and error and output report unavailable_.
  if (!library) {
    unavailable_ = library.error();
    return;
  }
  hpdf_ = *library;
  doc_ = hpdf_->HPDF_New(&Canvas::onError, err_.get());
  if (!doc_) {
    err_->code = HPDF_FAILD_TO_ALLOC_MEM;
    return;
  }
  // Page content stays uncompressed; images and embedded fonts are compressed.
  hpdf_->HPDF_SetCompressionMode(doc_, HPDF_COMP_IMAGE | HPDF_COMP_METADATA);
  page_ = hpdf_->HPDF_AddPage(doc_);
  if (!page_) return;
  hpdf_->HPDF_Page_SetWidth(page_, static_cast<HPDF_REAL>(width_));
  hpdf_->HPDF_Page_SetHeight(page_, static_cast<HPDF_REAL>(height_));
}

Canvas::~Canvas() {
  if (doc_) hpdf_->HPDF_Free(doc_);
}

base::Error Canvas::error() const {
  if (unavailable_) return unavailable_;
  if (err_->code == HPDF_OK) return {};
  return base::errorf("pdf writer: libharu error 0x{:04X} (detail {})", static_cast<unsigned>(err_->code),
                      static_cast<unsigned>(err_->detail));
}

void Canvas::clearError() {
  if (doc_) hpdf_->HPDF_ResetError(doc_);
  *err_ = ErrorState{};
}

base::Error Canvas::registerUnicodeFont(const std::string& family, const std::string& style, std::string_view ttf) {
  if (base::Error e = error()) return e;
  // UTF-8 encodings must be enabled on the document before HPDF_GetFont can be asked for the
  // "UTF-8" encoder.
  hpdf_->HPDF_UseUTFEncodings(doc_);
  const char* name = loadTrueType(ttf);
  HPDF_Font handle = name ? hpdf_->HPDF_GetFont(doc_, name, "UTF-8") : nullptr;
  if (!handle) {
    base::Error e = error();
    if (!e) e = base::Error("pdf writer: the font could not be loaded");
    // The failure is returned and then cleared, so a face that cannot be used still leaves the
    // canvas able to draw and output with standard fonts.
    clearError();
    return e;
  }
  Font f;
  f.handle = handle;
  f.unicode = true;
  fonts_[family + "/" + style] = f;
  return {};
}

// What HPDF_LoadTTFontFromFile does after opening the file, with a memory stream in its
// place (the library has no public call for fonts in memory): load the face for
// embedding, register it once per document, and give it the next subset tag.
const char* Canvas::loadTrueType(std::string_view ttf) {
  constexpr HPDF_UINT kChunk = 64 * 1024;  // the stream grows in chunks of this size
  // The stream belongs to the document's memory manager; it is freed by hand only until
  // HPDF_TTFontDef_Load takes it over.
  HPDF_Stream stream = hpdf_->HPDF_MemStream_New(doc_->mmgr, kChunk);
  if (!stream) return nullptr;
  if (hpdf_->HPDF_Stream_Write(stream, reinterpret_cast<const HPDF_BYTE*>(ttf.data()),
                               static_cast<HPDF_UINT>(ttf.size())) != HPDF_OK) {
    hpdf_->HPDF_Stream_Free(stream);
    return nullptr;
  }
  HPDF_FontDef def = hpdf_->HPDF_TTFontDef_Load(doc_->mmgr, stream, HPDF_TRUE);  // owns the stream from here
  if (!def) return nullptr;
  // A face already registered in this document, found by its base font name, is reused. The new
  // definition is freed and the existing name is returned, so no second copy or tag is made.
  if (HPDF_FontDef existing = hpdf_->HPDF_Doc_FindFontDef(doc_, def->base_font)) {
    hpdf_->HPDF_FontDef_Free(def);
    return existing->base_font;
  }
  if (hpdf_->HPDF_Doc_RegisterFontDef(doc_, def) != HPDF_OK) {
    hpdf_->HPDF_FontDef_Free(def);
    return nullptr;
  }
  HPDF_BYTE* tag = doc_->ttfont_tag;
  // The six-letter subset tag starts at "HPDFAA". Each further face increments it from the last
  // letter, wrapping 'Z' to 'A' with a carry, so "HPDFAZ" becomes "HPDFBA".
  if (tag[0] == 0) {
    hpdf_->HPDF_MemCpy(tag, reinterpret_cast<const HPDF_BYTE*>("HPDFAA"), 6);
  } else {
    for (int i = 5; i >= 0; --i) {
      if (++tag[i] <= 'Z') break;
      tag[i] = 'A';
    }
  }
  hpdf_->HPDF_TTFontDef_SetTagName(def, reinterpret_cast<char*>(tag));
  return def->base_font;
}

const Canvas::Font* Canvas::font(const std::string& family, const std::string& style) {
  const std::string key = family + "/" + style;
  if (auto it = fonts_.find(key); it != fonts_.end()) return &it->second;
  const char* name = standardFontName(family, style);
  if (!name || !doc_) return nullptr;
  Font f;
  // Standard fonts use WinAnsiEncoding, which is why encode converts text to Windows-1252 bytes
  // for them.
  f.handle = hpdf_->HPDF_GetFont(doc_, name, "WinAnsiEncoding");
  if (!f.handle) return nullptr;
  // Each byte's advance is measured once here, in thousandths of the font size. textWidth and
  // splitLines can then sum widths without calling the library for each character.
  for (int b = 0; b < 256; ++b) {
    const HPDF_BYTE byte = static_cast<HPDF_BYTE>(b);
    f.widths[b] = static_cast<int>(hpdf_->HPDF_Font_TextWidth(f.handle, &byte, 1).width);
  }
  return &(fonts_[key] = f);
}

void Canvas::setFont(const std::string& family, const std::string& style, double size) {
  // An unknown family leaves current_ null, which makes text calls draw nothing and widths come
  // out as zero; the size is stored regardless.
  current_ = font(family, style);
  size_ = size;
}

void Canvas::rect(double x, double y, double w, double h, bool fill, bool stroke) {
  if (!page_) return;
  hpdf_->HPDF_Page_SetLineWidth(page_, static_cast<HPDF_REAL>(lineWidth_));
  hpdf_->HPDF_Page_SetRGBStroke(page_, unit(draw_.r), unit(draw_.g), unit(draw_.b));
  hpdf_->HPDF_Page_SetRGBFill(page_, unit(fill_.r), unit(fill_.g), unit(fill_.b));
  // libharu's rectangle starts at its bottom-left corner, so the top-left y plus the height is
  // flipped. On an 842-point page, y 100 and h 50 give a bottom edge at 692.
  hpdf_->HPDF_Page_Rectangle(page_, static_cast<HPDF_REAL>(x), static_cast<HPDF_REAL>(pdfY(y + h)),
                             static_cast<HPDF_REAL>(w), static_cast<HPDF_REAL>(h));
  if (fill && stroke) {
    hpdf_->HPDF_Page_FillStroke(page_);
  } else if (fill) {
    hpdf_->HPDF_Page_Fill(page_);
  } else {
    hpdf_->HPDF_Page_Stroke(page_);
  }
}

void Canvas::line(double x1, double y1, double x2, double y2) {
  if (!page_) return;
  hpdf_->HPDF_Page_SetLineWidth(page_, static_cast<HPDF_REAL>(lineWidth_));
  hpdf_->HPDF_Page_SetRGBStroke(page_, unit(draw_.r), unit(draw_.g), unit(draw_.b));
  hpdf_->HPDF_Page_MoveTo(page_, static_cast<HPDF_REAL>(x1), static_cast<HPDF_REAL>(pdfY(y1)));
  hpdf_->HPDF_Page_LineTo(page_, static_cast<HPDF_REAL>(x2), static_cast<HPDF_REAL>(pdfY(y2)));
  hpdf_->HPDF_Page_Stroke(page_);
}

std::string Canvas::encode(std::string_view utf8) const {
  if (current_ && current_->unicode) return std::string(utf8);
  return toWinAnsi(utf8);
}

double Canvas::textWidth(std::string_view encoded) const {
  if (!current_) return 0;
  if (current_->unicode) {
    const HPDF_TextWidth tw = hpdf_->HPDF_Font_TextWidth(
        current_->handle, reinterpret_cast<const HPDF_BYTE*>(encoded.data()), static_cast<HPDF_UINT>(encoded.size()));
    // libharu reports widths in thousandths of the font size, so 5000 units at size 12 give 60
    // points.
    return tw.width * size_ / 1000.0;
  }
  long units = 0;
  // The cached table uses the same scale: bytes summing to 2500 units at size 10 are 25 points
  // wide.
  for (unsigned char c : encoded) units += current_->widths[c];
  return units * size_ / 1000.0;
}

void Canvas::cell(double x, double y, double w, double h, std::string_view encoded, Align align,
                  const std::string& link) {
  if (!page_ || !current_ || encoded.empty()) return;
  const double tw = textWidth(encoded);
  // Centred text sits in the middle of the cell; for example, width 100 and text width 60 give dx
  // 20. Left-aligned text is inset by kCellMargin.
  const double dx = align == Align::kCenter ? (w - tw) / 2 : kCellMargin;
  // The baseline sits 0.3 of the font size below the cell's vertical centre. For example, y 10, h
  // 20 and size 10 give 23 before pdfY flips it.
  const double baseline = y + h / 2 + 0.3 * size_;
  const std::string text(encoded);  // the writer takes a NUL-terminated text
  hpdf_->HPDF_Page_SetRGBFill(page_, unit(text_.r), unit(text_.g), unit(text_.b));
  hpdf_->HPDF_Page_BeginText(page_);
  hpdf_->HPDF_Page_SetFontAndSize(page_, current_->handle, static_cast<HPDF_REAL>(size_));
  hpdf_->HPDF_Page_TextOut(page_, static_cast<HPDF_REAL>(x + dx), static_cast<HPDF_REAL>(pdfY(baseline)), text.c_str());
  hpdf_->HPDF_Page_EndText(page_);
  // The link box spans the text's own width and one font size in height, centred on the cell's
  // middle rather than covering the whole cell.
  if (!link.empty()) this->link(x + dx, y + h / 2 - size_ / 2, tw, size_, link);
}

std::vector<std::string> Canvas::splitLines(std::string_view encoded, double w) const {
  std::vector<std::string> lines;
  if (!current_) return lines;
  // The limit is the cell width less both margins, in width-table units. A width of 100 at size 10
  // gives ceil(9433.07) = 9434.
  const long wmax = static_cast<long>(std::ceil((w - 2 * kCellMargin) * 1000 / size_));
  std::string s;
  // Carriage returns are dropped and trailing newlines trimmed, so they produce no empty last
  // lines.
  for (char c : encoded) {
    if (c != '\r') s.push_back(c);
  }
  while (!s.empty() && s.back() == '\n') s.pop_back();
  const long n = static_cast<long>(s.size());
  long sep = -1, i = 0, j = 0, l = 0;
  while (i < n) {
    const char c = s[static_cast<size_t>(i)];
    l += current_->widths[static_cast<unsigned char>(c)];
    if (c == ' ' || c == '\t' || c == '\n') sep = i;
    // On a newline or an overflow, the line ends at the last space, tab or newline, which is
    // dropped, and scanning resumes after it. With no separator, the line is cut before the
    // overflowing character, which then starts the next line.
    if (c == '\n' || l > wmax) {
      if (sep == -1) {
        // A single character wider than the whole cell becomes a line by itself, so the loop
        // always advances.
        if (i == j) ++i;  // one character wider than the cell still makes progress
        sep = i;
      } else {
        i = sep + 1;
      }
      lines.push_back(s.substr(static_cast<size_t>(j), static_cast<size_t>(sep - j)));
      sep = -1;
      j = i;
      l = 0;
    } else {
      ++i;
    }
  }
  if (i != j) lines.push_back(s.substr(static_cast<size_t>(j), static_cast<size_t>(i - j)));
  return lines;
}

void Canvas::multiCell(double x, double y, double w, double lineHeight, std::string_view encoded) {
  double top = y;
  for (const std::string& l : splitLines(encoded, w)) {
    cell(x, top, w, lineHeight, l, Align::kLeft);
    top += lineHeight;
  }
}

namespace {

// The prepared bytes are already compressed: the writer copies them as they are, and the
// dictionary names their filter itself (libharu drops any "Filter" entry of a stream it was
// not asked to compress).
HPDF_STATUS writeFlateFilter(HPDF_Dict, HPDF_Stream stream) {
  // Called while a canvas writes its document, so the library is bound.
  return (*platform::boundOnce(bindHpdf))->HPDF_Stream_WriteStr(stream, "/Filter /FlateDecode\012");
}

HPDF_Image compressedImage(const Canvas::Hpdf* hpdf, HPDF_Doc doc, const std::string& deflated,
                           const PreparedImage& img, bool grey) {
  HPDF_Dict dict = hpdf->HPDF_DictStream_New(doc->mmgr, doc->xref);
  if (!dict) return nullptr;
  // The dictionary is tagged as an XObject and given no libharu filter, so the deflated bytes are
  // written unchanged. writeFlateFilter adds the /Filter entry when the dictionary is written.
  dict->header.obj_class |= HPDF_OSUBCLASS_XOBJECT;
  dict->filter = HPDF_STREAM_FILTER_NONE;
  dict->write_fn = writeFlateFilter;
  const bool ok = hpdf->HPDF_Dict_AddName(dict, "Type", "XObject") == HPDF_OK &&
                  hpdf->HPDF_Dict_AddName(dict, "Subtype", "Image") == HPDF_OK &&
                  hpdf->HPDF_Dict_AddNumber(dict, "Width", static_cast<HPDF_INT32>(img.width)) == HPDF_OK &&
                  hpdf->HPDF_Dict_AddNumber(dict, "Height", static_cast<HPDF_INT32>(img.height)) == HPDF_OK &&
                  hpdf->HPDF_Dict_AddName(dict, "ColorSpace", grey ? "DeviceGray" : "DeviceRGB") == HPDF_OK &&
                  hpdf->HPDF_Dict_AddNumber(dict, "BitsPerComponent", 8) == HPDF_OK &&
                  hpdf->HPDF_Stream_Write(dict->stream, reinterpret_cast<const HPDF_BYTE*>(deflated.data()),
                                          static_cast<HPDF_UINT>(deflated.size())) == HPDF_OK;
  return ok ? dict : nullptr;
}

}  // namespace

bool Canvas::image(std::string_view png, double x, double y, double w, double h) {
  if (!page_ || error()) return false;
  auto prepared = preparedImage(png);
  if (!prepared) return false;
  const PreparedImage& p = **prepared;
  // The colour data and, when there is an alpha channel, a greyscale soft mask are built with the
  // same width and height. A failure in either one discards the image.
  HPDF_Image img = compressedImage(hpdf_, doc_, p.colour, p, p.grey);
  if (img && !p.alpha.empty()) {
    HPDF_Image mask = compressedImage(hpdf_, doc_, p.alpha, p, true);
    if (!mask || hpdf_->HPDF_Image_AddSMask(img, mask) != HPDF_OK) img = nullptr;
  }
  if (!img) {
    // Errors from the partial image are cleared so that a failed image does not make output fail.
    clearError();
    return false;
  }
  hpdf_->HPDF_Page_DrawImage(page_, img, static_cast<HPDF_REAL>(x), static_cast<HPDF_REAL>(pdfY(y + h)),
                             static_cast<HPDF_REAL>(w), static_cast<HPDF_REAL>(h));
  return true;
}

void Canvas::link(double x, double y, double w, double h, const std::string& url) {
  if (!page_) return;
  // The annotation rectangle runs from bottom-left to top-right in pdf coordinates, and the zero
  // border style hides the link's outline.
  const HPDF_Rect r{static_cast<HPDF_REAL>(x), static_cast<HPDF_REAL>(pdfY(y + h)), static_cast<HPDF_REAL>(x + w),
                    static_cast<HPDF_REAL>(pdfY(y))};
  if (HPDF_Annotation a = hpdf_->HPDF_Page_CreateURILinkAnnot(page_, r, url.c_str()))
    hpdf_->HPDF_LinkAnnot_SetBorderStyle(a, 0, 0, 0);
}

base::Result<std::string> Canvas::output() {
  const auto failure = [this] {
    base::Error e = error();
    return e ? e : base::Error("pdf writer: the document could not be written");
  };
  // A recorded error, a missing library, or a missing document or page makes output fail with that
  // error, or with a generic one when nothing was recorded.
  if (error() || !doc_ || !page_) return failure();
  if (hpdf_->HPDF_SaveToStream(doc_) != HPDF_OK) return failure();
  HPDF_UINT32 size = hpdf_->HPDF_GetStreamSize(doc_);
  std::string out(size, '\0');
  const HPDF_STATUS st = hpdf_->HPDF_ReadFromStream(doc_, reinterpret_cast<HPDF_BYTE*>(out.data()), &size);
  // Reaching the end of the stream counts as success; size then holds the number of bytes actually
  // read, and the buffer is trimmed to it.
  if (st != HPDF_OK && st != HPDF_STREAM_EOF) return failure();
  out.resize(size);
  return out;
}

}  // namespace pdfcert
