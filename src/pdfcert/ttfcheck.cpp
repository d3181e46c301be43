/*
 * Checks a font's header, table directory and table checksums before the bytes reach the writer's
 * parser. be32 and be16 read big-endian integers without bounds checks, so checkTrueType checks
 * the size before each read; tableSum adds a table up as big-endian words.
 */
#include "pdfcert/ttfcheck.h"

#include <cstdint>
#include <set>
#include <string>

namespace pdfcert {

namespace {

std::uint32_t be32(std::string_view b, size_t at) {
  return (std::uint32_t(std::uint8_t(b[at])) << 24) | (std::uint32_t(std::uint8_t(b[at + 1])) << 16) |
         (std::uint32_t(std::uint8_t(b[at + 2])) << 8) | std::uint32_t(std::uint8_t(b[at + 3]));
}

std::uint16_t be16(std::string_view b, size_t at) {
  return static_cast<std::uint16_t>((std::uint8_t(b[at]) << 8) | std::uint8_t(b[at + 1]));
}

// The table's checksum: its bytes as big-endian words, zero-padded to a whole word.
// The head table's checkSumAdjustment (bytes 8-11) counts as zero.
std::uint32_t tableSum(std::string_view table, bool isHead) {
  std::uint32_t sum = 0;
  for (size_t i = 0; i < table.size(); i += 4) {
    std::uint32_t word = 0;
    for (size_t k = 0; k < 4; ++k) {
      word <<= 8;
      // Bytes past the end count as zero padding, and for head the whole word at offset 8 is
      // skipped: a 5-byte table adds its first word and its fifth byte shifted left 24.
      if (i + k < table.size() && !(isHead && i == 8)) word |= std::uint8_t(table[i + k]);
    }
    // The sum wraps modulo 2^32.
    sum += word;
  }
  return sum;
}

}  // namespace

base::Error checkTrueType(std::string_view font) {
  // Twelve bytes hold the version, the table count and the remaining header fields.
  if (font.size() < 12) return base::Error("font check: file too short");
  const std::uint32_t version = be32(font, 0);
  if (version == 0x4F54544F) return base::Error("font check: CFF outlines are not supported");  // "OTTO"
  // Only the two accepted version values pass; any other stops here.
  if (version != 0x00010000 && version != 0x74727565) return base::Error("font check: not a TrueType font");
  const std::uint16_t numTables = be16(font, 4);
  // Each record is 16 bytes after the 12-byte header: 3 tables need 12 + 48 = 60 bytes.
  if (numTables == 0 || 12 + size_t{numTables} * 16 > font.size())
    return base::Error("font check: bad table directory");
  std::set<std::string> tags;
  for (size_t i = 0; i < numTables; ++i) {
    const size_t rec = 12 + i * 16;
    const std::string tag(font.substr(rec, 4));
    // Read into 64 bits so the sum cannot wrap: offset 0xFFFFFFF0 with length 0x20 is caught.
    const std::uint64_t offset = be32(font, rec + 8);
    const std::uint64_t length = be32(font, rec + 12);
    if (offset + length > font.size()) return base::Error("font check: table " + tag + " lies outside the file");
    if (tableSum(font.substr(offset, length), tag == "head") != be32(font, rec + 4)) {
      return base::Error("font check: table " + tag + " is damaged (checksum mismatch)");
    }
    tags.insert(tag);
  }
  // Duplicate tags pass; only that each required tag is present is checked.
  for (const char* required : {"cmap", "glyf", "head", "hhea", "hmtx", "loca", "maxp", "name", "post"}) {
    if (!tags.count(required)) return base::Error(std::string("font check: table ") + required + " is missing");
  }
  return {};
}

}  // namespace pdfcert
