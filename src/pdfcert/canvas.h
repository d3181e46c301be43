// A one-page pdf drawn through libharu in points, with the origin at the top left and y
// growing downwards, and text cells that place, measure and split text the way a layout
// needs: standard fonts take Windows-1252 bytes, registered Unicode fonts take UTF-8.
#pragma once

#include <hpdf.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/result.h"

namespace pdfcert {

struct RGB {
  int r, g, b;
};

enum class Align { kLeft, kCenter };

// The writer's default horizontal margin inside a text cell: one tenth of a centimetre.
inline constexpr double kCellMargin = 72.0 / 25.4;

class Canvas {
 public:
  Canvas(double width, double height);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  // The first error the writer reported and nobody cleared; no error while all is well.
  base::Error error() const;

  // Registers a TrueType face, given as the bytes of its file, as a Unicode font under
  // family and style ("B" or ""). The writer reads only these bytes, never the file again,
  // so what was checked is what gets embedded.
  base::Error registerUnicodeFont(const std::string& family, const std::string& style, std::string_view ttf);

  // "Helvetica" and "Times" (standard) or a registered family; style "B" or "".
  void setFont(const std::string& family, const std::string& style, double size);
  void setTextColor(RGB c) { text_ = c; }
  void setDrawColor(RGB c) { draw_ = c; }
  void setFillColor(RGB c) { fill_ = c; }
  void setLineWidth(double w) { lineWidth_ = w; }

  void rect(double x, double y, double w, double h, bool fill, bool stroke);
  void line(double x1, double y1, double x2, double y2);

  // Text in the current font's own bytes.
  std::string encode(std::string_view utf8) const;
  // Width in points of encoded text in the current font.
  double textWidth(std::string_view encoded) const;
  // A single-line cell; the link (when not empty) covers the text.
  void cell(double x, double y, double w, double h, std::string_view encoded, Align align,
            const std::string& link = "");
  // Encoded text split into lines that fit a cell of width w less its margins.
  std::vector<std::string> splitLines(std::string_view encoded, double w) const;
  // Left-aligned lines of height lineHeight, one below the other.
  void multiCell(double x, double y, double w, double lineHeight, std::string_view encoded);

  // Draws a PNG at the box, stretched; false (and nothing drawn) when it cannot. PNGs drawn
  // again (the logo of every certificate) are decoded and compressed only the first time.
  bool image(std::string_view png, double x, double y, double w, double h);
  void link(double x, double y, double w, double h, const std::string& url);

  // The finished document.
  base::Result<std::string> output();

  // The libharu functions a canvas calls, bound the first time one is made.
  struct Hpdf;

 private:
  struct Font {
    HPDF_Font handle = nullptr;
    bool unicode = false;
    std::array<int, 256> widths{};  // standard fonts: per byte, in 1/1000 of the size
  };
  struct ErrorState {
    HPDF_STATUS code = HPDF_OK;
    HPDF_STATUS detail = 0;
  };
  static void onError(HPDF_STATUS code, HPDF_STATUS detail, void* state);
  // The registered name of a TrueType face loaded from memory, or null.
  const char* loadTrueType(std::string_view ttf);
  const Font* font(const std::string& family, const std::string& style);
  double pdfY(double y) const { return height_ - y; }
  void clearError();

  double width_, height_;
  base::Error unavailable_;  // why libharu could not be bound
  const Hpdf* hpdf_ = nullptr;
  std::unique_ptr<ErrorState> err_;
  HPDF_Doc doc_ = nullptr;
  HPDF_Page page_ = nullptr;
  std::map<std::string, Font> fonts_;  // by family + "/" + style
  const Font* current_ = nullptr;
  double size_ = 12;
  RGB text_{0, 0, 0}, draw_{0, 0, 0}, fill_{0, 0, 0};
  double lineWidth_ = 1;
};

}  // namespace pdfcert
